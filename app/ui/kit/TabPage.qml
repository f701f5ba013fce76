import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// A tabbed screen without loading (the nodes screen): a 56-high title bar,
// raised while a view is scrolled under it, with a scrollable, centred tab
// bar; one view per tab, made when its tab is first shown. innerScroll
// (flickable) is called with the current view's scroll area after each
// change when the view has one.
Page {
    id: page
    property string routeName
    property var parameters: ({})
    property var arguments: ({})
    property int initialIndex: 0
    property var tabs: []
    property list<Component> views
    property var onInnerScroll: null
    default property alias actions: actionRow.data
    property alias currentIndex: tabBar.currentIndex
    property bool canGoBack: Navigator.depth > 1
    readonly property bool raised: currentView && currentView.item && currentView.item.contentY !== undefined
                                   && currentView.item.contentY > 0
    property Loader currentView: null

    signal tabChanged(int index)

    background: Rectangle { color: Theme.surface }

    header: Rectangle {
        height: 56 + tabBar.height
        color: page.raised ? Theme.surfaceContainer : Theme.surface
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                Layout.leftMargin: 4
                Layout.rightMargin: 8
                IconButton {
                    visible: page.canGoBack
                    iconSource: "qrc:/assets/images/back.svg"
                    onClicked: Navigator.back()
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: page.canGoBack ? 0 : 12
                    text: page.title
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: Theme.titleLarge
                }
                Row {
                    id: actionRow
                    spacing: 4
                }
            }
            Flickable {
                Layout.fillWidth: true
                Layout.preferredHeight: tabBar.implicitHeight
                contentWidth: Math.max(width, tabBar.implicitWidth)
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                KitTabBar {
                    id: tabBar
                    fill: false
                    x: Math.max(0, (parent.width - implicitWidth) / 2)
                    titles: page.tabs
                    currentIndex: page.initialIndex
                    onCurrentIndexChanged: page.tabChanged(currentIndex)
                }
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabBar.currentIndex
        onCurrentIndexChanged: page.reportScroll()
        Repeater {
            id: viewRepeater
            model: page.views.length
            // A view is made when its tab is first shown, then kept.
            Loader {
                required property int index
                readonly property bool current: index === tabBar.currentIndex
                property bool made: false
                onCurrentChanged: if (current) made = true
                active: current || made
                sourceComponent: page.views[index]
                onLoaded: page.reportScroll()
            }
        }
    }

    function reportScroll() {
        Qt.callLater(function() {
            page.currentView = viewRepeater.itemAt(tabBar.currentIndex)
            if (typeof page.onInnerScroll === "function" && page.currentView && page.currentView.item
                    && page.currentView.item.contentY !== undefined)
                page.onInnerScroll(page.currentView.item)
        })
    }
}
