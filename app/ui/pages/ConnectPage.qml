import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

Page {
    id: page
    property HomeController homeController
    property ConnectController connectController
    property SettingsController settingsController

    background: Rectangle { color: Theme.surface }

    header: Rectangle {
        height: 56
        color: Theme.surface
        IconButton {
            objectName: "menuButton"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconSource: "qrc:/assets/images/menu.svg"
            onClicked: if (page.homeController) page.homeController.toggleDrawer()
        }
    }

    Connect {
        anchors.fill: parent
        homeController: page.homeController
        connectController: page.connectController
        settingsController: page.settingsController
    }
}
