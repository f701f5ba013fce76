import QtQuick
import Tiro

// A line drawing of the resources in the given colour.
Item {
    id: root
    property url source
    property color color: "black"

    Image {
        anchors.fill: parent
        source: TintedImages.address(root.source, root.color)
        sourceSize: Qt.size(root.width * 2, root.height * 2)
        smooth: true
    }
}
