import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The connect screen's body: the carousel slot at the top, the button,
// node and website buttons and the mode link near the bottom.
Item {
    id: root
    property HomeController homeController
    property ConnectController connectController
    property SettingsController settingsController

    readonly property bool pending: connectController ? connectController.pending : false

    // The website sheet exists only while it is open.
    function openWebsites() {
        websiteSheet.active = true
        websiteSheet.item.open()
    }

    Loader {
        id: websiteSheet
        objectName: "websiteSheetLoader"
        active: false
        sourceComponent: WebsitePage {
            connectController: root.connectController
            onClosed: Qt.callLater(function() { if (websiteSheet.item && !websiteSheet.item.visible) websiteSheet.active = false })
        }
    }

    LoaderState { id: idleState }

    ConnectSwiper {
        id: carousel
        objectName: "connectSwiper"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.leftMargin: 16
        anchors.rightMargin: 4
        height: implicitHeight
    }

    AppLoader {
        id: loader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        // The controller goes at logout while the screen is still on its way out.
        state: root.connectController ? root.connectController.future : idleState
        retry: function() { root.connectController.updateData() }
        content: Component {
            ColumnLayout {
                spacing: 20

                ConnectButton {
                    objectName: "connectButton"
                    Layout.alignment: Qt.AlignHCenter
                    connectState: root.connectController ? root.connectController.state : ProxyState.Disconnected
                    highSpeed: root.connectController ? root.connectController.highSpeed : false
                    onTap: root.pending ? null : function() { root.connectController.press() }
                }

                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 12

                    NodeButton {
                        objectName: "nodeButton"
                        node: NodeLook.current
                        onClicked: Navigator.pushNamed("/nodes")
                    }
                    RaisedRoundButton {
                        objectName: "websiteButton"
                        visible: !!root.homeController && root.homeController.websiteEnabled
                                 && !!root.settingsController && root.settingsController.websiteNav
                        enabled: !root.pending
                        iconSource: "qrc:/assets/images/apps.svg"
                        onClicked: root.openWebsites()
                    }
                }

                AbstractButton {
                    objectName: "modeLink"
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: Navigator.pushNamed("/settings")
                    contentItem: Row {
                        spacing: 6
                        TintedIcon {
                            width: 18
                            height: 18
                            source: "qrc:/assets/images/menu_settings.svg"
                            color: Theme.primary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: root.settingsController ? root.settingsController.modeLabel : ""
                            color: Theme.primary
                            font.pixelSize: Theme.bodyLarge
                            font.family: Theme.fontFamily
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
    }
}
