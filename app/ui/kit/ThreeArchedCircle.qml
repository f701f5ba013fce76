import QtQuick
import Tiro

// Three arcs that turn and shrink, then turn on and grow back, in a 1.5 s
// cycle. Switched off, it finishes the cycle it is in before it stops.
Item {
    id: root
    property real size: 150
    property real strokeWidth: 4
    property color color: Theme.primary
    property bool animating: true
    // The cycle's position, 0 … 1.
    property real value: 0
    readonly property bool running: cycle.running

    width: size
    height: size

    // Rotation: 0 → 240° over [0, 0.5], 240° → 360° over [0.5, 1].
    readonly property real rotationDegrees: value <= 0.5 ? 480 * value : 240 + 240 * (value - 0.5)
    // Sweep: 120° → 5° over [0, 0.4]; 5° → 120° over [0.5, 0.9].
    readonly property real sweepDegrees: value <= 0.5 ? 120 - 115 * Math.min(value / 0.4, 1)
                                                      : 5 + 115 * Math.min((value - 0.5) / 0.4, 1)

    NumberAnimation {
        id: cycle
        target: root
        property: "value"
        from: 0
        to: 1
        duration: 1500
        loops: 1
        onFinished: {
            if (root.animating)
                cycle.restart()
        }
    }
    onAnimatingChanged: if (animating && !cycle.running) cycle.restart()
    Component.onCompleted: if (animating) cycle.start()

    Item {
        anchors.fill: parent
        anchors.margins: root.size * 0.04
        rotation: root.rotationDegrees
        Repeater {
            model: [210, 90, -30]
            Arc {
                required property var modelData
                anchors.centerIn: parent
                size: root.size - 2 * root.size * 0.04
                color: root.color
                strokeWidth: root.strokeWidth
                start: modelData * Math.PI / 180
                sweep: root.sweepDegrees * Math.PI / 180
            }
        }
    }
}
