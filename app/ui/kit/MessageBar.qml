import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The floating message bar that shows Messenger's current message.
Rectangle {
    id: bar
    property real windowWidth: 400
    objectName: "messageBar"
    width: windowWidth > 450 ? 400 : windowWidth
    height: row.implicitHeight + 24
    radius: 4
    color: Theme.inverseSurface
    visible: Messenger.showing
    z: 1000

    Connections {
        target: Messenger
        function onSerialChanged() { hideTimer.restart() }
        function onChanged() { if (Messenger.showing) hideTimer.restart() }
    }
    Timer {
        id: hideTimer
        interval: Messenger.duration
        onTriggered: Messenger.hide()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        Label {
            Layout.fillWidth: true
            text: Messenger.text
            wrapMode: Text.Wrap
            color: Theme.onInverseSurface
            font.pixelSize: Theme.bodyMedium
        }
        ToolButton {
            visible: Messenger.actionText !== ""
            text: Messenger.actionText
            contentItem: Label {
                text: parent.text
                color: Theme.inversePrimary
                font.pixelSize: Theme.labelLarge
            }
            onClicked: Messenger.triggerAction()
        }
    }
}
