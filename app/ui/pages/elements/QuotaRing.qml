import QtQuick
import Tiro

// A plan ring: a faint full circle and, over it, the used share from the top
// clockwise.
Item {
    id: root
    property real value: 0
    property real strokeWidth: 6
    width: 100
    height: 100

    Arc {
        anchors.centerIn: parent
        size: root.width - root.strokeWidth
        sweep: 2 * Math.PI
        strokeWidth: root.strokeWidth
        color: Theme.secondaryContainer
    }
    Arc {
        objectName: "ringValue"
        anchors.centerIn: parent
        visible: root.value > 0
        size: root.width - root.strokeWidth
        start: -Math.PI / 2
        sweep: 2 * Math.PI * Math.max(0, Math.min(1, root.value))
        strokeWidth: root.strokeWidth
        color: Theme.primary
    }
}
