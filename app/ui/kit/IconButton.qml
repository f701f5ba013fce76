import QtQuick
import QtQuick.Controls
import Tiro

// A tool button that shows one of the kit's drawn icons in a theme colour.
ToolButton {
    id: control
    property url iconSource
    property color iconColor: Theme.onSurface
    property real iconSize: 24

    contentItem: Item {
        implicitWidth: control.iconSize
        implicitHeight: control.iconSize
        TintedIcon {
            anchors.centerIn: parent
            width: control.iconSize
            height: control.iconSize
            source: control.iconSource
            color: control.iconColor
            opacity: control.enabled ? 1 : 0.38
        }
    }
}
