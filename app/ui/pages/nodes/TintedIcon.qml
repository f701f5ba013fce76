import QtQuick
import Qt5Compat.GraphicalEffects

// A line drawing in the given colour.
Item {
    id: root
    property url source
    property color color: "black"

    Image {
        id: drawing
        anchors.fill: parent
        source: root.source
        sourceSize: Qt.size(root.width * 2, root.height * 2)
        smooth: true
        visible: false
    }
    ColorOverlay {
        anchors.fill: drawing
        source: drawing
        color: root.color
    }
}
