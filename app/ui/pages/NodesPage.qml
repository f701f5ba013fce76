import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The node groups as tabs and their nodes as tiles; a tap on a usable node
// makes it current and closes the screen.
Item {
    id: page
    property string routeName
    property var parameters: ({})
    property var arguments: ({})
    property string pageName
    property NodesController nodesController
    readonly property bool hasGroups: !!nodesController && nodesController.groups.length > 0

    function _onNodeTap(groupIndex, nodeIndex) {
        if (page.nodesController.chooseNode(groupIndex, nodeIndex))
            Navigator.back()
    }

    // No groups yet: a plain bar over the loader.
    Page {
        id: waiting
        objectName: "nodesLoaderPage"
        anchors.fill: parent
        visible: !page.hasGroups
        background: Rectangle { color: Theme.surface }
        header: Rectangle {
            height: 56
            color: Theme.surface
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 8
                IconButton {
                    visible: Navigator.depth > 1
                    iconSource: "qrc:/assets/images/back.svg"
                    onClicked: Navigator.back()
                }
                Label {
                    Layout.fillWidth: true
                    text: "線路"
                    color: Theme.onSurface
                    font.pixelSize: Theme.titleLarge
                    font.family: Theme.fontFamily
                }
                RefreshButton {
                    visible: !!page.nodesController && !page.nodesController.loading
                    font.pixelSize: 20
                    onClicked: page.nodesController.updateNodes()
                }
            }
        }
        AppLoader {
            id: loader
            anchors.fill: parent
            state: page.nodesController ? page.nodesController.future : idle
            retry: function() { page.nodesController.updateNodes() }
            content: Component {
                Item {
                    implicitHeight: empty.implicitHeight + 160
                    EmptyView {
                        id: empty
                        objectName: "nodesEmpty"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 120
                        subject: "線路"
                    }
                }
            }
            LoaderState { id: idle }
        }
    }

    Loader {
        id: tabs
        anchors.fill: parent
        active: page.hasGroups
        sourceComponent: TabPage {
            id: tabPage
            objectName: "nodesTabPage"
            title: "線路"
            tabs: page.nodesController.groupNames
            initialIndex: page.nodesController.initialIndex
            views: page.nodesController.groups.map(function() { return groupView })
            onTabChanged: function(index) {
                const names = page.nodesController.groupNames
                if (index >= 0 && index < names.length)
                    page.nodesController.groupName = names[index]
            }

            RefreshButton {
                visible: !page.nodesController.loading
                font.pixelSize: 20
                onClicked: page.nodesController.updateNodes()
            }
        }
    }

    Component {
        id: groupView
        ListView {
            id: list
            // The Loader that holds this view knows its tab.
            readonly property int tabIndex: parent ? parent.index : -1
            // The controller goes before the views when the screen closes.
            readonly property var group: tabIndex >= 0 && page.nodesController ? page.nodesController.groups[tabIndex] : null
            property bool scrolled: false
            objectName: "nodeList" + tabIndex
            clip: true
            topMargin: 8
            bottomMargin: 8
            model: group ? group.items : []
            delegate: Item {
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 97
                NodeTile {
                    objectName: "nodeTile"
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 6
                    anchors.bottomMargin: 6
                    node: modelData
                    selected: !!page.nodesController && modelData.id === page.nodesController.nodeId
                    onTapped: page._onNodeTap(list.tabIndex, index)
                }
            }

            // Once, when the first tab appears: bring the current node to about
            // the middle.
            function scrollToCurrent() {
                if (scrolled || height <= 0 || tabIndex !== page.nodesController.initialIndex)
                    return
                scrolled = true
                const at = page.nodesController.currentPosition()
                if (at.length !== 2)
                    return
                const offset = page.nodesController.scrollOffset(at[0], at[1], height)
                if (offset > 0)
                    contentY = originY - topMargin + offset
            }
            onHeightChanged: scrollToCurrent()
            Component.onCompleted: Qt.callLater(scrollToCurrent)
        }
    }
}
