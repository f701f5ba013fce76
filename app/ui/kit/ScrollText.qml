import QtQuick
import Tiro

// One line of text that scrolls to its end and back by itself (2 s rest,
// 5 s each way) when it is wider than its box; pointer input is ignored.
Flickable {
    id: root
    property alias text: label.text
    property alias font: label.font
    property alias color: label.color
    readonly property real overflow: Math.max(0, contentWidth - width)

    implicitHeight: label.implicitHeight
    implicitWidth: label.implicitWidth
    contentWidth: label.implicitWidth
    contentHeight: height
    interactive: false
    clip: true
    flickableDirection: Flickable.HorizontalFlick

    Text {
        id: label
        color: Theme.onSurface
        font.family: Theme.fontFamily
    }

    // The animation takes its end points when it starts: a new overflow (the
    // layout settling, a new text) starts it afresh from the beginning.
    onOverflowChanged: {
        contentX = 0
        if (scroll.running)
            scroll.restart()
    }

    SequentialAnimation {
        id: scroll
        running: root.visible && root.overflow > 0
        loops: Animation.Infinite
        PauseAnimation { duration: 2000 }
        NumberAnimation { target: root; property: "contentX"; from: 0; to: root.overflow; duration: 5000 }
        PauseAnimation { duration: 2000 }
        NumberAnimation { target: root; property: "contentX"; from: root.overflow; to: 0; duration: 5000 }
    }
}
