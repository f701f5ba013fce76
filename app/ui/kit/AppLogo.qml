import QtQuick
import Qt5Compat.GraphicalEffects
import Tiro

// The logo mark in a circle, tinted with the foreground colour.
Rectangle {
    id: root
    property real size: 48
    property color backgroundColor: Theme.primary
    property color foregroundColor: Theme.onPrimary
    width: size
    height: size
    radius: size / 2
    color: backgroundColor

    Image {
        id: mark
        anchors.centerIn: parent
        width: root.size * 0.62
        height: width
        source: "qrc:/assets/images/logo_mark.svg"
        sourceSize: Qt.size(width * 2, height * 2)
        smooth: true
        visible: false
    }
    ColorOverlay {
        anchors.fill: mark
        source: mark
        color: root.foregroundColor
    }
}
