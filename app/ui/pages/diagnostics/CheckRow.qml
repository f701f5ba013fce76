import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// One measurement: its label and its level.
RowLayout {
    id: root
    property string label
    property int level: 0
    Layout.fillWidth: true
    Layout.preferredHeight: 40
    Label {
        Layout.fillWidth: true
        text: root.label
        color: Theme.onSurface
        font.pixelSize: 16
    }
    LevelIcon {
        objectName: "level"
        level: root.level
    }
}
