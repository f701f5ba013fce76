import QtQuick
import Tiro

// Two arcs turning against each other in an eased 2-second cycle. The outer
// arc's radius is the size itself, so the arcs reach beyond the box.
Item {
    id: root
    property bool running: true
    property real size: 92
    property color color: Theme.primary
    // The cycle's linear position and its eased value t.
    property real progress: 0
    readonly property real t: 1 - (1 - progress) * (1 - progress)
    property bool started: false

    width: size
    height: size

    NumberAnimation {
        id: cycle
        target: root
        property: "progress"
        to: 1
        duration: Math.max(1, 2000 * (1 - root.progress))
        onFinished: {
            if (root.running) {
                root.progress = 0
                cycle.duration = 2000
                cycle.start()
            }
        }
    }

    function run() {
        cycle.duration = Math.max(1, 2000 * (1 - root.progress))
        cycle.start()
    }
    onRunningChanged: {
        cycle.stop()
        if (!running) {
            started = false
            return
        }
        // Near the end of a cycle a restart looks smoother than the tail.
        if (t > 0.985)
            progress = 0
        started = true
        run()
    }
    Component.onCompleted: {
        if (running) {
            progress = 0
            started = true
            run()
        }
    }

    // Painted in a box large enough for the outer arc, centred on this one.
    ArcPainter {
        anchors.centerIn: parent
        width: 2 * root.size + 8
        height: width
        radius: root.size
        color: root.color
        startAngle: root.t * 360
    }
}
