import QtQuick
import QtQuick.Layouts
import Tiro

// A sheet over the bottom of its parent, above a dimmed screen: surface
// colour, round top corners, its rows one under the other. A tap beside it
// closes it. It lives in the screen, so routes opened from it come back to it.
Item {
    id: sheet
    default property alias rows: column.data
    property alias panelName: panel.objectName
    readonly property bool opened: visible

    visible: false
    function close() { sheet.visible = false }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
        MouseArea { anchors.fill: parent; onClicked: sheet.close() }
    }

    Rectangle {
        id: panel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: column.implicitHeight + 40
        color: Theme.surface
        radius: 5
        // Only the top corners are round.
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 5; color: parent.color }
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 20
            spacing: 12
        }
    }
}
