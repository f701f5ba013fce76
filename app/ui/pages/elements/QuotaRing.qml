import QtQuick
import QtQuick.Shapes
import Tiro

// A plan ring: a faint full circle and, over it, the used share from the top
// clockwise. The stroke stays inside the box.
Shape {
    id: root
    property real value: 0
    property real strokeWidth: 6
    readonly property real radius: (Math.min(width, height) - strokeWidth) / 2
    readonly property real share: Math.max(0, Math.min(1, value))
    width: 100
    height: 100
    antialiasing: true
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeColor: Theme.secondaryContainer
        strokeWidth: root.strokeWidth
        fillColor: "transparent"
        PathAngleArc {
            centerX: root.width / 2
            centerY: root.height / 2
            radiusX: root.radius
            radiusY: root.radius
            startAngle: 0
            sweepAngle: 360
        }
    }
    ShapePath {
        objectName: "ringValue"
        strokeColor: root.share > 0 ? Theme.primary : "transparent"
        strokeWidth: root.strokeWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        PathAngleArc {
            centerX: root.width / 2
            centerY: root.height / 2
            radiusX: root.radius
            radiusY: root.radius
            startAngle: -90
            sweepAngle: 360 * root.share
            moveToStart: true
        }
    }
}
