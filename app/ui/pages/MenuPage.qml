import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The side menu behind the connect screen: who is signed in, where to go,
// and the log-out (or switch-account) button with the version.
Rectangle {
    id: menu
    property HomeController homeController
    signal closeRequested()

    color: Theme.primary

    MenuController {
        id: controller
        officialUrl: menu.homeController ? menu.homeController.officialUrl : ""
    }

    function close() {
        if (menu.homeController)
            menu.homeController.drawerOpen = false
        menu.closeRequested()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 16
        anchors.topMargin: 40
        anchors.bottomMargin: 24
        spacing: 0

        AppLogo {
            size: 48
            backgroundColor: Theme.onPrimary
            foregroundColor: Theme.primary
        }
        CopyableText {
            objectName: "menuUsername"
            Layout.topMargin: 14
            Layout.fillWidth: true
            text: controller.username
            notify: false
            color: Theme.onPrimary
            font.pixelSize: Theme.titleMedium
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            objectName: "menuEmail"
            Layout.topMargin: 4
            Layout.fillWidth: true
            text: controller.emailText
            color: Theme.onPrimary
            opacity: 0.6
            font.pixelSize: Theme.bodySmall
            font.family: Theme.fontFamily
            elide: Text.ElideRight
        }
        Item { Layout.preferredHeight: 28 }

        Repeater {
            model: controller.entries
            Loader {
                required property var modelData
                Layout.topMargin: modelData.divider ? 10 : 2
                Layout.bottomMargin: modelData.divider ? 10 : 2
                sourceComponent: modelData.divider ? divider : item
                Component {
                    id: divider
                    MenuDivider {}
                }
                Component {
                    id: item
                    MenuEntry {
                        objectName: "menuItem"
                        icon: modelData.icon
                        label: modelData.label
                        link: modelData.link
                        isNew: modelData.isNew
                        onTapped: {
                            Links.openUrl(link)
                            menu.close()
                        }
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AbstractButton {
                id: accountButton
                objectName: "menuAccountButton"
                text: controller.accountLabel
                implicitHeight: 36
                implicitWidth: accountRow.implicitWidth + 8
                onClicked: {
                    if (!controller.canLogout)
                        menu.close()
                    controller.account()
                }
                contentItem: Item {
                    RowLayout {
                        id: accountRow
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        TintedIcon {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            source: "qrc:/assets/images/logout.svg"
                            color: Theme.onPrimary
                        }
                        Text {
                            text: accountButton.text
                            color: Theme.onPrimary
                            font.pixelSize: Theme.bodyLarge
                            font.family: Theme.fontFamily
                        }
                    }
                }
                background: Item {}
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "menuVersion"
                text: controller.versionText
                color: Theme.onPrimary
                opacity: 0.8
                font.pixelSize: Theme.bodySmall
                font.family: Theme.fontFamily
            }
        }
    }
}
