import QtQuick
import QtQuick.Layouts
import Tiro

// One question: its header taps open and shut the answer below it.
Item {
    id: root
    property string title
    property string answer
    property bool open: false
    signal toggled()

    objectName: "questionEntry"
    implicitHeight: header.height + body.height
    clip: true

    Item {
        id: header
        width: parent.width
        height: Math.max(52, titleText.implicitHeight + 24)
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.toggled()
        }
        Text {
            id: titleText
            anchors.left: parent.left
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.pixelSize: Theme.titleMedium
            font.family: Theme.fontFamily
        }
        ForwardArrow {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            rotation: root.open ? 270 : 90
            Behavior on rotation { NumberAnimation { duration: 200 } }
        }
    }
    Item {
        id: body
        objectName: "questionAnswer"
        y: header.height
        width: parent.width
        height: root.open ? answerText.implicitHeight + 16 : 0
        visible: height > 0
        Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Text {
            id: answerText
            width: parent.width
            text: root.answer
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.pixelSize: Theme.bodyMedium
            font.family: Theme.fontFamily
        }
    }
}
