import QtQuick
import Tiro

// A button's content: one of the kit's drawn icons in a theme colour,
// faded while its button is disabled.
Item {
    id: root
    property url source
    property color color: Theme.onSurface
    property real size: 24
    property bool active: true

    implicitWidth: size
    implicitHeight: size
    TintedIcon {
        anchors.centerIn: parent
        width: root.size
        height: root.size
        source: root.source
        color: root.color
        opacity: root.active ? 1 : 0.38
    }
}
