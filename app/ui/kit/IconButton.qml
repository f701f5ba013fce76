import QtQuick
import QtQuick.Controls
import Tiro

// A tool button that shows one of the kit's drawn icons in a theme colour.
ToolButton {
    id: control
    property url iconSource
    property color iconColor: Theme.onSurface
    property real iconSize: 24

    contentItem: ButtonIcon {
        source: control.iconSource
        color: control.iconColor
        size: control.iconSize
        active: control.enabled
    }
}
