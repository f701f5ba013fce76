import QtQuick
import QtQuick.Layouts
import Tiro

// One node on the nodes screen: picture, name with its badges, features and
// latency. The selected tile (the current node) has a stronger border.
Rectangle {
    id: tile
    property var node: ({})
    property bool selected: false
    signal tapped()

    implicitHeight: 85
    radius: 12
    color: Theme.surfaceContainerLow
    border.width: selected ? 2 : 1
    border.color: selected ? Theme.outline : Theme.outlineVariant

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 14

        NodeIcon {
            objectName: "nodeIcon"
            Layout.preferredWidth: 45
            Layout.preferredHeight: 45
            address: tile.node.iconUri || ""
        }
        ColumnLayout {
            id: lines
            Layout.fillWidth: true
            spacing: 8

            Row {
                Layout.fillWidth: true
                spacing: 6
                readonly property real nameRoom: Math.max(0, lines.width - badges.width - spacing)
                Text {
                    id: name
                    objectName: "nodeName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.nameRoom)
                    text: NodeLook.shortName(tile.node.name || "", name.font, parent.nameRoom)
                    color: Theme.onSurface
                    font.pixelSize: Theme.titleMedium
                    font.family: Theme.fontFamily
                    font.bold: true
                    maximumLineCount: 1
                }
                Row {
                    id: badges
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Repeater {
                        model: NodeLook.badges(tile.node.type || NodeType.Ordinary, tile.node.newFlag || 0, Theme.dark)
                        Image {
                            required property string modelData
                            objectName: "badge"
                            source: modelData
                            height: 12
                            width: implicitHeight > 0 ? 12 * implicitWidth / implicitHeight : 0
                            sourceSize.height: 24
                            smooth: true
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ScrollText {
                    objectName: "nodeFeatures"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: tile.node.features || ""
                    font.pixelSize: Theme.bodySmall
                    font.family: Theme.fontFamily
                    color: Theme.onSurface
                    opacity: 0.5
                }
                PingText {
                    objectName: "nodePing"
                    address: tile.node.address || ""
                    port: tile.node.port || 0
                }
            }
        }
    }
}
