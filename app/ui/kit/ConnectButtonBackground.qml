import QtQuick
import Tiro

// The connect button's face: a circle with a border and a glow in the primary
// colour that rests 4 s, swells for 1 s and shrinks for 1 s, again and again.
Item {
    id: root
    property color borderColor: Theme.onPrimary
    // Blur and spread of the glow, 4 … 8.
    property real glow: 4
    width: 184
    height: 184

    // The rest is a timer, not a pause animation: a running animation makes
    // the window draw every frame, and the home screen would never go idle.
    // Under another screen it does not glow at all.
    Timer {
        id: rest
        interval: 4000
        running: root.visible
        onTriggered: swell.start()
    }
    SequentialAnimation {
        id: swell
        NumberAnimation { target: root; property: "glow"; from: 4; to: 8; duration: 1000 }
        NumberAnimation { target: root; property: "glow"; from: 8; to: 4; duration: 1000 }
        onFinished: if (root.visible) rest.restart()
    }

    // The glow: discs a little wider each, faint enough that where they
    // overlap near the face it reads as one soft halo. Plain shapes: no
    // effect pass and no offscreen texture. Each disc is drawn as a ring
    // from just under the face's edge: the face hides the rest, and a
    // software renderer would otherwise fill all eight discs on every frame
    // of the swell.
    Repeater {
        model: 8
        Rectangle {
            required property int index
            readonly property real reach: root.glow * (index + 1) / 4
            anchors.centerIn: parent
            width: root.width + 2 * reach
            height: width
            radius: width / 2
            color: "transparent"
            border.width: reach + 2
            border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.09)
        }
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: width / 2
        color: Theme.onPrimary
        border.width: 5
        border.color: root.borderColor
    }
}
