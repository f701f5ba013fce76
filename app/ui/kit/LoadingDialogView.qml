import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// Busy dialog: spinner and a line of text; nothing but its owner closes it.
Popup {
    id: dialog
    property string text

    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.32) }
    closePolicy: Popup.NoAutoClose
    padding: 24
    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    contentItem: ColumnLayout {
        spacing: 16
        WaveDots {
            Layout.alignment: Qt.AlignHCenter
            size: 32
            color: Theme.secondary
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: dialog.text
            color: Theme.onSurface
            font.pixelSize: Theme.bodyLarge
        }
    }
}
