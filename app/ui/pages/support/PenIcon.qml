import QtQuick
import QtQuick.Shapes

// A pen, 24 × 24, for the new-ticket button.
Item {
    id: root
    property color color: "black"
    implicitWidth: 24
    implicitHeight: 24
    Shape {
        anchors.centerIn: parent
        width: 24
        height: 24
        antialiasing: true
        ShapePath {
            strokeColor: "transparent"
            fillColor: root.color
            startX: 3; startY: 17.25
            PathLine { x: 3; y: 21 }
            PathLine { x: 6.75; y: 21 }
            PathLine { x: 17.81; y: 9.94 }
            PathLine { x: 14.06; y: 6.19 }
            PathLine { x: 3; y: 17.25 }
        }
        ShapePath {
            strokeColor: "transparent"
            fillColor: root.color
            startX: 15.13; startY: 5.12
            PathLine { x: 18.88; y: 8.87 }
            PathLine { x: 20.71; y: 7.04 }
            PathLine { x: 20.71; y: 5.63 }
            PathLine { x: 18.37; y: 3.29 }
            PathLine { x: 16.96; y: 3.29 }
            PathLine { x: 15.13; y: 5.12 }
        }
    }
}
