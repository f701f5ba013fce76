import QtQuick
import Tiro

// Nothing to show: the empty picture and "暫無" with the subject, or a text.
Column {
    id: root
    property string subject: ""
    property string text: ""
    readonly property string shownText: text !== "" ? text : "暫無" + (subject !== "" ? subject : "數據")
    spacing: 16

    StatePicture {
        anchors.horizontalCenter: parent.horizontalCenter
        file: "qrc:/assets/images/empty.png"
    }
    Text {
        objectName: "emptyText"
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.shownText
        color: Theme.onSurfaceVariant
        font.pixelSize: 16
        font.family: Theme.fontFamily
    }
}
