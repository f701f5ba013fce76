import QtQuick
import QtQuick.Layouts
import Tiro

// The account: logo, account number with its level badge, e-mail, and the
// way to the plans, orders, devices, coupons, redeem codes and the account's
// e-mail, password and inviter code.
AppLoaderPage {
    id: page
    objectName: "personalPage"
    property string pageName
    title: "帳戶信息"

    PersonalController { id: controller }
    loader: function(force) { return controller.load(force) }

    content: Component {
        ColumnLayout {
            property var value
            spacing: 4

            AppLogo {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                size: 100
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                spacing: 6
                CopyableText {
                    objectName: "personalUsername"
                    anchors.verticalCenter: parent.verticalCenter
                    text: controller.username
                    font.pixelSize: Theme.titleSmall
                    font.bold: true
                }
                Image {
                    objectName: "levelBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: controller.badge !== ""
                    height: 14
                    fillMode: Image.PreserveAspectFit
                    sourceSize.height: 28
                    source: controller.badge === "" ? ""
                            : "qrc:/assets/images/" + controller.badge + (Theme.dark ? "_dark" : "") + ".svg"
                }
            }
            Text {
                objectName: "personalEmail"
                Layout.alignment: Qt.AlignHCenter
                text: controller.emailText
                color: Theme.onSurfaceVariant
                font.pixelSize: Theme.bodyMedium
                font.family: Theme.fontFamily
            }
            Item { Layout.preferredHeight: 16 }

            Repeater {
                model: [
                    { label: "套餐", icon: "menu_plans", link: "tiro:///personal/plans" },
                    { label: "訂單", icon: "personal_orders", link: "tiro:///personal/orders" },
                    { label: "設備", icon: "device_laptop", link: "tiro:///personal/devices" },
                    { divider: true },
                    { label: "優惠券", icon: "personal_coupons", link: "tiro:///personal/coupons" },
                    { label: "兌換碼", icon: "personal_redeem", link: "tiro:///personal/redeem" },
                    { divider: true },
                    { label: controller.emailEntry, icon: "support_mail", link: "tiro:///personal/email" },
                    { label: controller.passwordEntry, icon: "personal_password", link: "tiro:///personal/password" },
                    { label: "填寫邀請碼", icon: "personal_inviter", link: "tiro:///personal/inviter_code" }
                ]
                Loader {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    sourceComponent: modelData.divider ? divider : entry
                    Component {
                        id: divider
                        Item {
                            implicitHeight: 17
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                height: 1
                                color: Theme.outlineVariant
                            }
                        }
                    }
                    Component {
                        id: entry
                        AppMenuItem {
                            objectName: "personalEntry"
                            icon: "qrc:/assets/images/" + modelData.icon + ".svg"
                            iconColor: Theme.onSurfaceVariant
                            label: modelData.label
                            address: modelData.link
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }
}
