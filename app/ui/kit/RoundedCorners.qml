import QtQuick

// Rounds the corners of what lies below by painting, over it, a band in the
// background colour whose inner edge is the rounded outline: no offscreen
// layer and no effect module. Fill the content with it; the background
// around the content must be plain.
Item {
    id: root
    property real radius: 12
    property color color: "white"
    clip: true

    Rectangle {
        // The band only has to reach the corners' outer pieces, which lie
        // within radius·(√2−1) of the outline; the rest is clipped away.
        readonly property real band: Math.ceil(root.radius * 0.5)
        anchors.fill: parent
        anchors.margins: -band
        radius: root.radius + band
        color: "transparent"
        border.width: band
        border.color: root.color
        antialiasing: true
    }
}
