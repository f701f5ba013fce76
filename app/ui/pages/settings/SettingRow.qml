import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// One row of the settings list: a title, an optional line under it, and at
// the right a switch, or a value and a forward arrow. Tapping the row or the
// switch activates it; the switch always shows `checked`, never its own state.
Item {
    id: row
    property string title
    property string subtitle: ""
    property bool switchable: false
    property bool checked: false
    property string value: ""
    property color valueColor: "grey"
    property bool arrow: false
    signal activated()

    Layout.fillWidth: true
    implicitHeight: Math.max(56, texts.implicitHeight + 20)
    opacity: enabled ? 1 : 0.38

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 4
        spacing: 8
        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                color: Theme.onSurface
                font.pixelSize: Theme.bodyLarge
                font.family: Theme.fontFamily
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                color: Theme.onSurfaceVariant
                font.pixelSize: Theme.bodySmall
                font.family: Theme.fontFamily
                wrapMode: Text.Wrap
            }
        }
        Text {
            objectName: "rowValue"
            visible: row.value !== ""
            text: row.value
            color: row.valueColor
            font.pixelSize: Theme.bodyMedium
            font.family: Theme.fontFamily
        }
        ForwardArrow {
            visible: row.arrow
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            scale: 18 / 16
        }
        Switch {
            id: toggle
            objectName: "rowSwitch"
            visible: row.switchable
            checked: row.checked
            onToggled: {
                toggle.checked = Qt.binding(function() { return row.checked })
                row.activated()
            }
        }
    }
}
