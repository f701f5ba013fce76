import QtQuick
import QtQuick.Controls
import Tiro

// The title bar's refresh button.
ToolButton {
    objectName: "refreshButton"
    text: "\u21BB"
    font.pixelSize: 20
    contentItem: Text {
        text: parent.text
        font: parent.font
        color: Theme.onSurfaceVariant
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
