import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The full-width "提交" of the ticket forms, with a spinner while sending.
Button {
    id: root
    property bool sending: false
    property bool ready: false
    property var submit: null

    objectName: "submitButton"
    filled: true
    Layout.topMargin: 8
    text: root.sending ? "" : "提交"
    handler: root.ready && !root.sending ? root.submit : null
    BusyIndicator {
        anchors.centerIn: parent
        width: 20
        height: 20
        running: root.sending
        visible: root.sending
    }
}
