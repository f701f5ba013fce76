import QtQuick
import Qt5Compat.GraphicalEffects

// A line drawing of the kit in the given colour. The drawing is rendered at
// the item's size (Qt multiplies it by the screen's pixel ratio), so it stays
// sharp at any scale.
Item {
    id: root
    property url source
    property color color: "black"

    Image {
        id: drawing
        anchors.fill: parent
        source: root.source
        sourceSize: Qt.size(Math.ceil(root.width), Math.ceil(root.height))
        smooth: true
        visible: false
    }
    ColorOverlay {
        anchors.fill: drawing
        source: drawing
        color: root.color
    }
}
