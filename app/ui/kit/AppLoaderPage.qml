import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// A screen that loads its data once and shows it under a medium collapsing
// title bar. The route argument "forceload" (a bool) asks the first load to
// bypass caches. Refreshable: a refresh button while no load runs.
Page {
    id: page
    property string routeName
    property var parameters: ({})
    property var arguments: ({})
    property var loader: null          // function(force) → AsyncResult or value
    property Component content: null   // the body; gets `value` when it has one
    property bool refreshable: false
    property Component leading: null
    property Component floatingButton: null
    default property alias actions: titleBar.actions
    property LoaderState loadState: LoaderState {}
    readonly property bool loading: refreshable && loadState.waiting

    function update(force) {
        loadState.run(page.loader, force === true)
    }

    Component.onCompleted: update(loadState.forceFromArguments(page.arguments))

    background: Rectangle { color: Theme.surface }

    Flickable {
        id: flick
        anchors.fill: parent
        topMargin: titleBar.height
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        // Always scrollable, even when the body is short.
        boundsMovement: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width
            Item {
                width: parent.width
                height: 48
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 12
                    text: page.title
                    color: Theme.onSurface
                    font.pixelSize: Theme.headlineSmall
                    font.family: Theme.fontFamily
                }
            }
            SliverLoader {
                id: body
                objectName: "pageLoader"
                width: parent.width
                state: page.loadState
                content: page.content
                retry: function() { page.update(false) }
                fillHeight: Math.max(0, flick.height - flick.topMargin - 48)
            }
        }
    }

    MediumTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        title: page.title
        leading: page.leading
        collapse: Math.min(1, Math.max(0, (flick.contentY + flick.topMargin) / 40))
        trailing: RefreshButton {
            visible: page.refreshable && !page.loading
            onClicked: page.update(true)
        }
    }

    Loader {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        active: page.floatingButton !== null
        sourceComponent: page.floatingButton
    }
}
