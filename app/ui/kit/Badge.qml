import QtQuick
import Tiro

// A small chip with a text.
Rectangle {
    id: root
    property string text
    property color textColor: Theme.onSecondaryContainer
    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 8
    radius: 6
    color: Theme.secondaryContainer

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        color: root.textColor
        font.pixelSize: Theme.bodySmall
        font.family: Theme.fontFamily
    }
}
