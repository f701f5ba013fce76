import QtQuick
import QtQuick.Controls as C
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tiro

// Filled: primary background, no elevation; otherwise outlined. Not compact:
// full width and 48 high. No handler: disabled.
C.Button {
    id: control
    property bool filled: false
    property bool compact: false
    property real fixedWidth: -1
    property var handler: null

    enabled: handler !== null && handler !== undefined
    flat: !filled
    highlighted: filled
    Material.elevation: 0
    Material.background: filled ? Theme.primary : "transparent"
    Material.foreground: filled ? Theme.onPrimary : Theme.primary
    font.pixelSize: Theme.labelLarge
    font.family: Theme.fontFamily

    implicitHeight: compact ? 40 : 48
    Layout.fillWidth: fixedWidth < 0 && !compact
    Layout.preferredWidth: fixedWidth >= 0 ? fixedWidth : -1
    Layout.preferredHeight: implicitHeight

    background: Rectangle {
        implicitHeight: control.implicitHeight
        radius: height / 2
        color: control.filled ? (control.enabled ? Theme.primary : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12))
                              : (control.down ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12) : "transparent")
        border.width: control.filled ? 0 : 1
        border.color: control.enabled ? Theme.outline : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
    }
    contentItem: Text {
        text: control.text
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: !control.enabled ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                                : (control.filled ? Theme.onPrimary : Theme.primary)
    }

    onClicked: if (typeof handler === "function") handler()
}
