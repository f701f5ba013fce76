import QtQuick
import QtQuick.Shapes

// Two arcs around one centre: the outer of radius `radius`, the inner 16
// closer in, both sweeping 225°; the inner one turns the other way at twice
// the speed of the outer one.
Shape {
    id: root
    property point centre: Qt.point(0, 0)
    property real radius: 46
    property color color: "black"
    // Start of the outer arc, in degrees.
    property real startAngle: 0
    property real sweep: 225
    antialiasing: true
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeColor: root.color
        strokeWidth: 4
        fillColor: "transparent"
        capStyle: ShapePath.FlatCap
        PathAngleArc {
            centerX: root.centre.x; centerY: root.centre.y
            radiusX: root.radius; radiusY: root.radius
            startAngle: root.startAngle
            sweepAngle: root.sweep
            moveToStart: true
        }
    }
    ShapePath {
        strokeColor: root.color
        strokeWidth: 4
        fillColor: "transparent"
        capStyle: ShapePath.FlatCap
        PathAngleArc {
            centerX: root.centre.x; centerY: root.centre.y
            radiusX: root.radius - 16; radiusY: root.radius - 16
            startAngle: 360 - 2 * root.startAngle
            sweepAngle: root.sweep
            moveToStart: true
        }
    }
}
