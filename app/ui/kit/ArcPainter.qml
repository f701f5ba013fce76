import QtQuick
import Tiro

// Two arcs around the box's centre: the outer of radius `radius`, the inner
// 16 closer in, both sweeping 225°; the inner one turns the other way at
// twice the speed of the outer one.
Item {
    id: root
    property real radius: 46
    property color color: "black"
    // Start of the outer arc, in degrees.
    property real startAngle: 0
    property real sweep: 225

    ArcStroke {
        anchors.fill: parent
        color: root.color
        radius: root.radius
        startAngle: root.startAngle
        sweepAngle: root.sweep
    }
    ArcStroke {
        anchors.fill: parent
        color: root.color
        radius: root.radius - 16
        startAngle: 360 - 2 * root.startAngle
        sweepAngle: root.sweep
    }
}
