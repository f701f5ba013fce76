import QtQuick
import QtQuick.Shapes

// One stroked arc on the circle inscribed in the box's height, centred in
// the box: from start over sweep (radians, clockwise), not joined to the centre.
Shape {
    id: root
    property color color: "black"
    property real sweep: Math.PI
    property real size: 48
    property real start: 0
    property real strokeWidth: 4
    width: size
    height: size
    antialiasing: true
    // Multisampled edges for the OpenGL renderer; the software one smooths them itself.
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
    layer.samples: 4
    // Half the stroke lies outside the circle's box: the layer takes it in.
    layer.sourceRect: Qt.rect(-strokeWidth, -strokeWidth, width + 2 * strokeWidth, height + 2 * strokeWidth)

    ShapePath {
        strokeColor: root.color
        strokeWidth: root.strokeWidth
        fillColor: "transparent"
        capStyle: ShapePath.FlatCap
        PathAngleArc {
            centerX: root.width / 2
            centerY: root.height / 2
            radiusX: root.height / 2
            radiusY: root.height / 2
            startAngle: root.start * 180 / Math.PI
            sweepAngle: root.sweep * 180 / Math.PI
            moveToStart: true
        }
    }
}
