import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// Development only: every kit component on one screen, and the kit's page
// types on their own ("/gallery?part=loader|error|tabs|tabpage|form|vcode").
Item {
    id: gallery
    property string routeName
    property var parameters: ({})
    property var arguments: ({})
    readonly property string part: parameters && parameters.part ? parameters.part : ""

    Loader {
        id: shown
        objectName: "galleryPart"
        anchors.fill: parent
        sourceComponent: ({
            "loader": loaderPart, "error": errorPart, "tabs": tabsPart, "tabpage": tabPagePart,
            "form": formPart, "vcode": vcodePart
        })[gallery.part] || overview
    }

    component Section: Text {
        Layout.topMargin: 12
        color: Theme.primary
        font.pixelSize: Theme.titleSmall
        font.family: Theme.fontFamily
    }

    Component {
        id: overview
        AppPage {
            title: "Kit gallery"
            routeName: gallery.routeName

            Section { text: "Small controls" }
            Flow {
                Layout.fillWidth: true
                spacing: 12
                AppLogo { size: 48 }
                AppLogo { size: 48; backgroundColor: Theme.secondaryContainer; foregroundColor: Theme.onSecondaryContainer }
                Badge { text: "香港" }
                Badge { text: "Netflix" }
                NewAlert {
                    alert: true
                    Text { text: "新線路"; color: Theme.onSurface; font.pixelSize: Theme.bodyLarge }
                }
            }
            Flow {
                Layout.fillWidth: true
                Layout.leftMargin: 0
                spacing: 8
                Repeater {
                    model: Theme.dark ? ["new_node", "hi_speed_dark", "pro_dark", "premium_dark", "hi_speed_inverse_dark"]
                                      : ["new_node", "hi_speed", "pro", "premium", "hi_speed_inverse"]
                    Image {
                        required property string modelData
                        height: 12
                        fillMode: Image.PreserveAspectFit
                        source: "qrc:/assets/images/" + modelData + ".svg"
                        sourceSize.height: 24
                    }
                }
            }
            CopyableText {
                text: "TIRO-INVITE-42"
                font.pixelSize: Theme.bodyLarge
            }
            AppMenuItem { label: "訂單"; address: "tiro:///personal/orders"; alert: true }
            AppMenuItem { label: "官方網站"; value: "tiro.test"; address: "http://127.0.0.1/" }
            AppMenuItem { label: "檢查更新"; value: "1.0.0"; tapAction: function() { Messenger.show("已是最新版本") } }

            Section { text: "Connect button" }
            Row {
                spacing: 8
                Repeater {
                    model: 3
                    Item {
                        required property int index
                        width: 118
                        height: 130
                        ButtonGraphic {
                            phase: index
                            scale: 0.6
                            anchors.centerIn: parent
                        }
                    }
                }
            }

            Section { text: "Spinners and painters" }
            Row {
                spacing: 20
                ThreeArchedCircle { size: 90; strokeWidth: 4 }
                Item {
                    width: 100
                    height: 100
                    DualCircularProgressIndicator { anchors.centerIn: parent; size: 46 }
                }
                Arc { size: 60; sweep: Math.PI * 1.25; start: -Math.PI / 2; color: Theme.tertiary; strokeWidth: 6 }
                VertDottedLinePainter { width: 2; height: 80 }
                WaveDots { size: 32 }
            }
            ScrollText {
                Layout.preferredWidth: 200
                text: "香港 01 · Netflix · Disney+ · HBO · 低延遲 · 高速專線"
                font.pixelSize: Theme.bodySmall
            }

            Section { text: "Empty and error views" }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 24
                EmptyView {}
                EmptyView { subject: "訂單" }
            }
            AppLoader {
                Layout.fillWidth: true
                result: SampleResults.failure("network", 0)
                retry: function() { Messenger.show("重試") }
            }

            Section { text: "Image" }
            CachedImage {
                width: 90
                height: 60
                address: ""
                placeholder: Component { Rectangle { color: Theme.surfaceContainerHighest; radius: 8 } }
            }

            Section { text: "Carousel" }
            Swiper {
                id: banners
                Layout.fillWidth: true
                Layout.preferredHeight: 150
                Layout.rightMargin: 28
                orientation: Qt.Vertical
                aspectRatio: 2
                spacing: 2
                loop: true
                interval: 3000
                model: ["#22795A", "#3E6373", "#8A5A44"]
                delegate: Rectangle {
                    property int index
                    property var modelData
                    radius: 12
                    color: modelData !== undefined ? modelData : "grey"
                    Text {
                        anchors.centerIn: parent
                        text: "橫幅 " + (parent.index + 1)
                        color: "white"
                        font.pixelSize: Theme.titleLarge
                    }
                }
            }
            Item { Layout.preferredHeight: 8 }
            Swiper {
                Layout.fillWidth: true
                Layout.preferredHeight: 160
                aspectRatio: 2.4
                spacing: 4
                model: 3
                delegate: Rectangle {
                    property int index
                    radius: 12
                    color: Theme.secondaryContainer
                    Text {
                        anchors.centerIn: parent
                        text: "導覽 " + (parent.index + 1)
                        color: Theme.onSecondaryContainer
                        font.pixelSize: Theme.titleLarge
                    }
                }
            }
            Item { Layout.preferredHeight: 24 }

            Section { text: "Text fields" }
            AppTextInput { Layout.fillWidth: true; label: "郵箱"; hint: "name@example.com" }
            AppTextInput { Layout.fillWidth: true; label: "密碼"; obscure: true; initialValue: "secret123" }

            Section { text: "Pages" }
            Repeater {
                model: [["載入頁", "loader"], ["錯誤", "error"], ["分頁載入頁", "tabs"], ["分頁", "tabpage"],
                        ["表單", "form"], ["驗證碼表單", "vcode"]]
                AppMenuItem {
                    required property var modelData
                    label: modelData[0]
                    address: "tiro:///gallery?part=" + modelData[1]
                }
            }
        }
    }

    component SampleList: Column {
        property var value
        width: parent ? parent.width : 0
        Repeater {
            model: 12
            ItemDelegate {
                required property int index
                width: parent.width
                text: "項目 " + (index + 1)
            }
        }
    }

    Component {
        id: loaderPart
        AppLoaderPage {
            title: "設備"
            refreshable: true
            arguments: gallery.arguments
            loader: function(force) { return SampleResults.later(force ? 1500 : 600, ["a", "b"]) }
            content: Component { SampleList {} }
        }
    }
    Component {
        id: errorPart
        AppLoaderPage {
            title: "版本"
            refreshable: true
            loader: function(force) { return SampleResults.failure(force ? "service" : "network", 300) }
            content: Component { SampleList {} }
        }
    }
    Component {
        id: tabsPart
        TabLoaderPage {
            title: "訂單"
            tabs: ["全部", "待支付", "已完成"]
            loader: function(force) { return SampleResults.later(400, true) }
            views: [
                Component { ListView { model: 10; delegate: ItemDelegate { required property int index; width: ListView.view.width; text: "訂單 " + (index + 1) } } },
                Component { EmptyView { subject: "訂單" } },
                Component { EmptyView { text: "沒有已完成的訂單" } }
            ]
        }
    }
    Component {
        id: tabPagePart
        TabPage {
            title: "線路"
            tabs: ["亞洲", "歐洲", "美洲", "大洋洲"]
            initialIndex: 1
            views: [
                Component { EmptyView { subject: "線路" } },
                Component { ListView { model: 8; delegate: ItemDelegate { required property int index; width: ListView.view.width; text: "倫敦 0" + (index + 1) } } },
                Component { EmptyView {} },
                Component { EmptyView {} }
            ]
        }
    }
    Component {
        id: formPart
        FormPage {
            title: "變更密碼"
            primaryLabel: "確定"
            linkLabel: "忘記密碼？"
            secondaryLabel: "取消"
            inputs: [
                AppTextInput { label: "舊密碼"; obscure: true; validator: function(t) { return t.length < 6 ? "至少6位" : null } },
                AppTextInput { label: "新密碼"; obscure: true; validator: function(t) { return t.length < 6 ? "至少6位" : null } }
            ]
            onPrimary: function() { return SampleResults.later(1200, "密碼已變更") }
            onLink: function() { Messenger.show("忘記密碼") }
            onSecondary: function() { Navigator.back() }
        }
    }
    Component {
        id: vcodePart
        VcodeFormPage {
            title: "綁定電郵"
            primaryLabel: "綁定"
            helpText: "驗證碼沒收到？\n1、可能被您的郵箱攔截，請檢查您的垃圾郵件\n2、點擊這裡 "
            inputs: [
                AppTextInput { label: "郵箱"; initialValue: "demo@tiro.test"; validator: function(t) { return t.indexOf("@") > 0 ? null : "郵箱格式不正確" } }
            ]
            codeInputs: [
                AppTextInput { label: "驗證碼"; maxLength: 6; validator: function(t) { return t.length === 6 ? null : "請輸入6位驗證碼" } }
            ]
            onSecondary: function() { return SampleResults.later(300, undefined) }
            onPrimary: function() { return SampleResults.later(800, "已綁定") }
        }
    }
}
