import QtQuick
import QtQuick.Layouts
import Tiro

// A list row with a round mark in the primary colour, checked when its value
// is the group's; tapping it hands its value to the change action.
Item {
    id: tile
    property string label
    property var value
    property var groupValue
    signal changed(var value)
    readonly property bool checked: value === groupValue

    Layout.fillWidth: true
    implicitHeight: 52

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.changed(tile.value)
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        spacing: 16
        Rectangle {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: tile.checked ? Theme.primary : Theme.onSurfaceVariant
            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: Theme.primary
                visible: tile.checked
            }
        }
        Text {
            Layout.fillWidth: true
            text: tile.label
            color: Theme.onSurface
            font.pixelSize: Theme.bodyLarge
            font.family: Theme.fontFamily
        }
    }
}
