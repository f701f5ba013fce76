import QtQuick
import QtQuick.Layouts
import Tiro

// Inviting friends: the invite code with the invited users and reward days,
// the download page as a QR code, sharing the invitation, the steps and the
// reward rules.
AppLoaderPage {
    id: page
    objectName: "sharePage"
    property string pageName
    property ShareController shareController

    title: "分享好友"
    loader: function(force) { return page.shareController.load(force) }

    content: Component {
        ColumnLayout {
            property var value
            readonly property ShareController c: page.shareController
            spacing: 12

            Row {
                id: figures
                Layout.fillWidth: true
                Layout.topMargin: 8
                Repeater {
                    model: 3
                    Column {
                        required property int index
                        width: figures.width / 3
                        spacing: 4
                        CopyableText {
                            objectName: "inviteCodeText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: index === 0
                            text: c.inviteCode
                            message: "邀请码已複製"
                            font.pixelSize: 30
                        }
                        Text {
                            objectName: index === 1 ? "inviteUsersText" : "rewardsText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: index > 0
                            text: index === 1 ? c.inviteUsers : c.rewards
                            color: Theme.onSurface
                            font.pixelSize: 30
                            font.family: Theme.fontFamily
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: ["邀请码", "邀请人數", "獎勵天數"][index]
                            color: Theme.onSurfaceVariant
                            font.pixelSize: Theme.bodyMedium
                            font.family: Theme.fontFamily
                        }
                    }
                }
            }
            QrCodeWidget {
                objectName: "shareQrCode"
                Layout.fillWidth: true
                content: c.url
                caption: "掃二維碼即可下载安装包"
                codeColor: Theme.secondary
                captionColor: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                captionSize: 12
            }
            Button {
                objectName: "shareButton"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                filled: true
                text: "分享"
                handler: function() { c.share() }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                spacing: 6
                Text {
                    text: "邀請步驟"
                    color: Theme.onSurface
                    font.pixelSize: Theme.titleMedium
                    font.family: Theme.fontFamily
                }
                Repeater {
                    model: ["◆ TA通過您的邀請連結或者掃碼下載應用程式", "◆ TA安裝並註冊", "◆ TA綁定您的邀請碼"]
                    Text {
                        required property string modelData
                        Layout.fillWidth: true
                        text: modelData
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        font.pixelSize: Theme.bodyMedium
                        font.family: Theme.fontFamily
                    }
                }
                Text {
                    Layout.topMargin: 8
                    text: "獎勵規則"
                    color: Theme.onSurface
                    font.pixelSize: Theme.titleMedium
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "shareRules"
                    Layout.fillWidth: true
                    text: c.rules
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Theme.bodyMedium
                    font.family: Theme.fontFamily
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }
}
