import QtQuick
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
        anchors.centerIn: parent
        width: root.size * 0.62
        height: width
        source: TintedImages.address("qrc:/assets/images/logo_mark.svg", root.foregroundColor)
        sourceSize: Qt.size(width * 2, height * 2)
        smooth: true
    }
}
