import QtQuick
import QtQuick.Controls
import Tiro

// The current node's name; opens the nodes screen.
AbstractButton {
    id: control
    implicitHeight: 44
    implicitWidth: Math.min(260, label.implicitWidth + 40)
    background: Rectangle {
        radius: height / 2
        color: Theme.secondaryContainer
    }
    contentItem: Text {
        id: label
        text: control.text
        color: Theme.onSecondaryContainer
        font.pixelSize: Theme.bodyLarge
        font.family: Theme.fontFamily
        elide: Text.ElideMiddle
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
