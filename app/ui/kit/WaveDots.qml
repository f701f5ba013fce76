import QtQuick
import Tiro

// Three dots rising and falling one after the other.
Item {
    id: root
    property real size: 32
    property color color: Theme.secondary
    implicitWidth: size
    implicitHeight: size

    Repeater {
        model: 3
        Rectangle {
            id: dot
            required property int index
            width: root.size / 4
            height: width
            radius: width / 2
            color: root.color
            x: index * (root.size - width) / 2
            y: (root.size - height) / 2
            // Only while shown: a running animation keeps the window drawing
            // every frame, hidden or not.
            SequentialAnimation on y {
                running: root.visible
                loops: Animation.Infinite
                PauseAnimation { duration: dot.index * 120 }
                NumberAnimation { to: 0; duration: 300; easing.type: Easing.InOutSine }
                NumberAnimation { to: root.size - dot.height; duration: 300; easing.type: Easing.InOutSine }
                NumberAnimation { to: (root.size - dot.height) / 2; duration: 300; easing.type: Easing.InOutSine }
                PauseAnimation { duration: (2 - dot.index) * 120 }
            }
        }
    }
}
