import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// A loading screen with a row of tabs under its collapsing title bar. The
// refresh button, the retry button and the views reload with force unless
// they pass false. Each view gets `reload` (the page's update function) when
// it has such a property.
Page {
    id: page
    property string routeName
    property var parameters: ({})
    property var arguments: ({})
    property var tabs: []
    property var loader: null
    property list<Component> views
    property Component floatingButton: null
    property LoaderState loadState: LoaderState {}
    readonly property bool loading: loadState.waiting
    property int currentIndex: 0

    function update(force) {
        loadState.run(page.loader, force !== false)
    }

    Component.onCompleted: update(false)

    background: Rectangle { color: Theme.surface }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        MediumTitleBar {
            id: titleBar
            Layout.fillWidth: true
            title: page.title
            collapse: 1
            raised: false
            trailing: RefreshButton {
                visible: !page.loading
                onClicked: page.update(true)
            }
        }
        Item { Layout.preferredHeight: 1 }

        AppLoader {
            id: body
            objectName: "pageLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            state: page.loadState
            retry: function() { page.update(true) }
            fillHeight: height
            content: Component {
                ColumnLayout {
                    spacing: 0
                    implicitHeight: body.height
                    height: body.height
                    KitTabBar {
                        id: tabBar
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        titles: page.tabs
                        currentIndex: page.currentIndex
                        onCurrentIndexChanged: page.currentIndex = currentIndex
                    }
                    StackLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        currentIndex: page.currentIndex
                        Repeater {
                            model: page.views.length
                            Loader {
                                required property int index
                                sourceComponent: page.views[index]
                                onLoaded: if ("reload" in item) item.reload = page.update
                            }
                        }
                    }
                }
            }
        }
    }

    Loader {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        active: page.floatingButton !== null
        visible: !page.loading
        sourceComponent: page.floatingButton
    }
}
