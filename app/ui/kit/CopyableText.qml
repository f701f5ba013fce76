import QtQuick
import Tiro

// A text that copies itself when tapped, and says so when asked to.
Text {
    id: root
    property string message: ""
    property bool notify: true
    color: Theme.onSurface
    font.family: Theme.fontFamily

    function copy() {
        Clipboard.setText(root.text)
        if (root.notify)
            Messenger.show(root.message !== "" ? root.message : "已複製")
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.copy()
    }
}
