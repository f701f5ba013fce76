import QtQuick
import QtQuick.Controls
import Tiro

// The website shortcuts as a bottom sheet: a close button and a grid of four
// columns, at most 80 % of the window high, scrolling inside.
Drawer {
    id: sheet
    objectName: "websiteSheet"
    property ConnectController connectController

    parent: Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: Math.min(closeBar.height + grid.implicitHeight + 24, (parent ? parent.height : 0) * 0.8)
    modal: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.32) }
    dragMargin: 0
    padding: 0

    // Its node list fills the map the shortcuts choose nodes from.
    onAboutToShow: if (connectController) connectController.renewNodesController()

    background: Rectangle {
        color: Theme.surface
        radius: 12
        // Only the top corners are round.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 12
            color: parent.color
        }
    }

    Item {
        id: closeBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 48
        ToolButton {
            objectName: "closeWebsites"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            onClicked: sheet.close()
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                TintedIcon {
                    anchors.fill: parent
                    source: "qrc:/assets/images/close.svg"
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }

    Flickable {
        anchors.top: closeBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        contentHeight: grid.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Grid {
            id: grid
            objectName: "websiteGrid"
            width: parent.width
            columns: 4
            Repeater {
                model: sheet.connectController ? sheet.connectController.websites : []
                WebsiteTile {
                    width: grid.width / 4
                }
            }
        }
    }
}
