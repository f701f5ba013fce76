import QtQuick
import Tiro

// A plan ring: a faint full circle and, over it, the used share from the top
// clockwise. The stroke stays inside the box.
Item {
    id: root
    property real value: 0
    property real strokeWidth: 6
    readonly property real share: Math.max(0, Math.min(1, value))
    width: 100
    height: 100

    ArcStroke {
        anchors.fill: parent
        color: Theme.secondaryContainer
        strokeWidth: root.strokeWidth
    }
    ArcStroke {
        objectName: "ringValue"
        anchors.fill: parent
        visible: root.share > 0
        color: Theme.primary
        strokeWidth: root.strokeWidth
        roundCap: true
        startAngle: -90
        sweepAngle: 360 * root.share
    }
}
