import QtQuick
import Tiro

// A line drawing of the kit in the given colour. The drawing is rendered at
// the item's size (Qt multiplies it by the screen's pixel ratio), so it stays
// sharp at any scale.
Item {
    id: root
    property url source
    property color color: "black"

    Image {
        anchors.fill: parent
        source: TintedImages.address(root.source, root.color)
        sourceSize: Qt.size(Math.ceil(root.width), Math.ceil(root.height))
        smooth: true
    }
}
