import QtQuick
import QtQuick.Controls
import Tiro

// The menu in a side drawer behind the connect screen.
Item {
    id: page
    property string routeName
    property var parameters: ({})
    property var arguments: ({})
    property string pageName
    property MainController mainController
    property SettingsController settingsController
    property HomeController homeController
    property ConnectController connectController

    focus: true

    ConnectPage {
        anchors.fill: parent
        homeController: page.homeController
        connectController: page.connectController
        settingsController: page.settingsController
    }

    Drawer {
        id: drawer
        objectName: "homeDrawer"
        width: page.width * 0.75
        height: page.height
        edge: Qt.LeftEdge
        enter: Transition { NumberAnimation { property: "position"; to: 1.0; duration: 250; easing.type: Easing.OutCubic } }
        exit: Transition { NumberAnimation { property: "position"; to: 0.0; duration: 250; easing.type: Easing.OutCubic } }
        background: Rectangle { color: Theme.surface }
        onAboutToShow: menuLoader.active = true
        onOpened: if (page.homeController) page.homeController.drawerOpen = true
        onClosed: if (page.homeController) page.homeController.drawerOpen = false

        // Made when the drawer first opens, not with the home screen.
        Loader {
            id: menuLoader
            anchors.fill: parent
            active: false
            sourceComponent: Component {
                MenuPage {
                    objectName: "menuPage"
                    homeController: page.homeController
                }
            }
        }
    }

    Connections {
        target: page.homeController
        function onDrawerOpenChanged() {
            if (page.homeController.drawerOpen)
                drawer.open()
            else
                drawer.close()
        }
    }

    // Back never leaves home: the window goes to the background instead.
    Keys.onBackPressed: if (page.homeController) page.homeController.moveToBackground()
}
