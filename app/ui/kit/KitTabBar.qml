import QtQuick
import QtQuick.Controls
import Tiro

// Tab titles with the selected one on a rounded (radius 10) background;
// 16-point labels. `fill`: tabs share the width, else they scroll, centred.
TabBar {
    id: bar
    property var titles: []
    property bool fill: true
    background: Item {}
    spacing: 4

    Repeater {
        model: bar.titles
        TabButton {
            id: tab
            required property int index
            required property string modelData
            objectName: "tab" + index
            width: bar.fill ? undefined : implicitWidth
            leftPadding: 16
            rightPadding: 16
            text: modelData
            font.pixelSize: 16
            font.family: Theme.fontFamily
            contentItem: Text {
                text: tab.text
                font: tab.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: tab.checked ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            }
            background: Rectangle {
                radius: 10
                color: tab.checked ? Theme.secondaryContainer : "transparent"
            }
        }
    }
}
