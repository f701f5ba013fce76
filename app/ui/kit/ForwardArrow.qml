import QtQuick
import QtQuick.Shapes

// A grey chevron pointing forward, 16 × 16.
Shape {
    implicitWidth: 16
    implicitHeight: 16
    antialiasing: true
    ShapePath {
        strokeColor: "grey"
        strokeWidth: 2
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        startX: 6; startY: 3
        PathLine { x: 11; y: 8 }
        PathLine { x: 6; y: 13 }
    }
}
