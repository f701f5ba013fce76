import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tiro

// A round Material button with one of the kit's drawn icons, raised by a soft
// shadow of a few faint discs. The stock background draws its elevation
// through an offscreen layer and several shader passes per button; this one
// is plain shapes.
RoundButton {
    id: control
    property url iconSource
    property color iconColor: Theme.onSurface
    property real iconSize: 24

    contentItem: ButtonIcon {
        source: control.iconSource
        color: control.iconColor
        size: control.iconSize
        active: control.enabled
    }

    background: Item {
        implicitWidth: control.Material.buttonHeight
        implicitHeight: control.Material.buttonHeight

        // Below the face and a little lower, each wider and fainter.
        Repeater {
            model: control.enabled ? 3 : 0
            Rectangle {
                required property int index
                anchors.centerIn: parent
                anchors.verticalCenterOffset: control.down ? 3 : 2
                width: parent.width + 2 * (index + 1)
                height: width
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.09 - 0.025 * index)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: control.enabled ? control.Material.buttonColor : control.Material.buttonDisabledColor
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                visible: control.enabled && (control.hovered || control.visualFocus || control.down)
                color: control.Material.rippleColor
            }
        }
    }
}
