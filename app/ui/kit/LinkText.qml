import QtQuick
import Tiro

// An underlined 14-point text that runs its action when tapped and active.
Text {
    id: root
    property bool active: true
    property color activeColor: Theme.primary
    signal activated()

    font.pixelSize: 14
    font.underline: true
    font.family: Theme.fontFamily
    color: active && enabled ? activeColor : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)

    MouseArea {
        anchors.fill: parent
        enabled: root.active && root.enabled
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.activated()
    }
}
