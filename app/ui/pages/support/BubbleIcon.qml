import QtQuick
import QtQuick.Shapes

// A speech bubble, 24 × 24; struck through for "no more comments".
Shape {
    id: root
    property color color: "black"
    property bool struck: false
    implicitWidth: 24
    implicitHeight: 24
    antialiasing: true
    ShapePath {
        strokeColor: root.color
        strokeWidth: 2
        fillColor: "transparent"
        joinStyle: ShapePath.RoundJoin
        startX: 4; startY: 4
        PathLine { x: 20; y: 4 }
        PathLine { x: 20; y: 16 }
        PathLine { x: 8; y: 16 }
        PathLine { x: 4; y: 20 }
        PathLine { x: 4; y: 4 }
    }
    ShapePath {
        strokeColor: root.struck ? root.color : "transparent"
        strokeWidth: 2
        capStyle: ShapePath.RoundCap
        startX: 2; startY: 2
        PathLine { x: 22; y: 22 }
    }
}
