import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// A QR code with its caption, 64 pixels in from each side (the payment's in
// the theme's tertiary colour, the invitation's in another); a tap shows the
// code over the whole window, a tap on it closes that again.
ColumnLayout {
    id: root
    property string content: ""
    property string caption: ""
    property color codeColor: Theme.tertiary !== undefined ? Theme.tertiary : Theme.secondary
    property color captionColor: Theme.onSurface
    property int captionSize: Theme.titleLarge
    // From the width it is given (its own would feed back into the layout).
    readonly property real side: Math.max(0, (parent ? parent.width : 0) - 128)
    spacing: 12

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: root.side
        QrCode {
            id: code
            objectName: "qrCode"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.height
            height: parent.height
            visible: root.content !== ""
            text: root.content
            color: root.codeColor
            quietZone: 8
            MouseArea {
                anchors.fill: parent
                onClicked: full.open()
            }
        }
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: root.caption
        color: root.captionColor
        font.pixelSize: root.captionSize
        font.family: Theme.fontFamily
    }

    Popup {
        id: full
        objectName: "fullQrCode"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        background: Rectangle { color: Theme.surface }
        QrCode {
            anchors.fill: parent
            anchors.margins: 8
            text: root.content
            color: root.codeColor
            quietZone: 8
            MouseArea {
                anchors.fill: parent
                onClicked: full.close()
            }
        }
    }
}
