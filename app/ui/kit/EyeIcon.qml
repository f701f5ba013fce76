import QtQuick
import QtQuick.Shapes

// An eye, open or struck out, 24 × 24.
Shape {
    id: root
    property bool struck: false
    property color color: "black"
    implicitWidth: 24
    implicitHeight: 24
    antialiasing: true
    // Multisampled edges for the OpenGL renderer; the software one smooths them itself.
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
    layer.samples: 4

    ShapePath {
        strokeColor: root.color
        strokeWidth: 1.8
        fillColor: "transparent"
        startX: 2; startY: 12
        PathQuad { x: 22; y: 12; controlX: 12; controlY: 1 }
        PathQuad { x: 2; y: 12; controlX: 12; controlY: 23 }
    }
    ShapePath {
        strokeColor: root.color
        strokeWidth: 1.8
        fillColor: "transparent"
        PathAngleArc { centerX: 12; centerY: 12; radiusX: 3.5; radiusY: 3.5; startAngle: 0; sweepAngle: 360; moveToStart: true }
    }
    ShapePath {
        strokeColor: root.struck ? root.color : "transparent"
        strokeWidth: 1.8
        capStyle: ShapePath.RoundCap
        startX: 4; startY: 3
        PathLine { x: 20; y: 21 }
    }
}
