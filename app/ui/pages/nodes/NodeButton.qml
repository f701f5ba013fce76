import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The connect screen's node button: the current node (or the smart line),
// opening the nodes screen.
AbstractButton {
    id: control
    // The current node's fields; an id of 0 is the smart line.
    property var node: ({})
    readonly property bool smartLine: !node || !node.id

    implicitWidth: 260
    implicitHeight: 48
    background: Rectangle {
        radius: height / 2
        color: Theme.primary
        opacity: control.down ? 0.85 : 1
    }
    contentItem: RowLayout {
        spacing: 10
        Rectangle {
            Layout.leftMargin: 8
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            radius: 16
            color: Theme.onPrimary
            clip: true
            NodeIcon {
                anchors.fill: parent
                address: control.smartLine ? "" : (control.node.iconUri || "")
                globeOpacity: 1
                globeColor: Theme.primary
            }
        }
        Text {
            id: name
            objectName: "nodeButtonName"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: NodeLook.shortName(control.smartLine ? "智能線路" : (control.node.name || ""), name.font, width)
            color: Theme.onPrimary
            font.pixelSize: Theme.bodyLarge
            font.family: Theme.fontFamily
            font.bold: true
            maximumLineCount: 1
        }
        Image {
            objectName: "highSpeedMark"
            readonly property string mark: control.smartLine ? "" : NodeLook.highSpeedMark(control.node.type || NodeType.Ordinary, Theme.dark)
            visible: mark !== ""
            source: mark
            Layout.preferredHeight: 14
            Layout.preferredWidth: implicitHeight > 0 ? 14 * implicitWidth / implicitHeight : 0
            sourceSize.height: 28
            smooth: true
        }
        TintedIcon {
            Layout.rightMargin: 14
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            source: "qrc:/assets/images/chevron_right.svg"
            color: Theme.onPrimary
        }
    }
}
