import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro
import "diagnostics"

// The network test of the current node: a spinner with the state, the six
// measurements and one button.
AppPage {
    id: page
    property string pageName
    property NetworkTestController networkTestController
    readonly property int state: networkTestController ? networkTestController.state : 0
    readonly property var node: NodeLook.current
    readonly property bool hasNode: !!node && node.id >= 1

    title: "網路檢測"
    backHandler: leave

    actions: [
        IconButton {
            objectName: "helpButton"
            iconSource: "qrc:/assets/images/help.svg"
            onClicked: help.open()
        }
    ]

    // Back cancels a running test first.
    function leave() {
        if (!page.networkTestController) {
            Navigator.back()
            return
        }
        page.networkTestController.leave().then(function() { Navigator.back() })
    }

    Item {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 180
        Layout.preferredHeight: 180
        ThreeArchedCircle {
            anchors.centerIn: parent
            size: 180
            strokeWidth: 5
            animating: page.state === NetworkTestController.Testing
        }
        Label {
            objectName: "stateText"
            anchors.centerIn: parent
            font.pixelSize: 20
            color: Theme.onSurface
            text: {
                switch (page.state) {
                case NetworkTestController.Failed: return "檢測未通過"
                case NetworkTestController.Cancelled: return "檢測已取消"
                case NetworkTestController.Cancelling: return "正在取消.."
                case NetworkTestController.Testing: return "正在檢測.."
                case NetworkTestController.Finished: return "檢測已完成"
                default: return "檢測未開始"
                }
            }
        }
    }

    Label {
        objectName: "nodeName"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideMiddle
        maximumLineCount: 1
        font.bold: true
        font.pixelSize: 16
        color: Theme.onSurface
        text: "當前線路：" + (page.node ? page.node.name : "")
              + (page.node && (page.node.type === 2 || page.node.type === 3) ? " [高速]" : "")
    }

    Repeater {
        model: ["本地網路", "本地網速", "線路連線", "本地服務", "國際網路", "國際網速"]
        CheckRow {
            required property string modelData
            required property int index
            label: modelData
            level: page.networkTestController ? page.networkTestController.results[index] : 0
        }
    }

    Button {
        objectName: "testButton"
        filled: true
        text: !page.hasNode ? "請選擇線路"
              : page.state === NetworkTestController.NotStarted ? "开始檢測"
              : page.state === NetworkTestController.Testing ? "取消檢測"
              : page.state === NetworkTestController.Cancelling ? "" : "重新檢測"
        handler: !page.hasNode ? function() { Navigator.pushNamed("/nodes") }
                 : page.state === NetworkTestController.Cancelling ? null
                 : function() { page.networkTestController.press() }
        WaveDots {
            anchors.centerIn: parent
            visible: page.state === NetworkTestController.Cancelling
        }
    }

    Button {
        objectName: "copyButton"
        visible: !!page.networkTestController && page.networkTestController.report.length > 0
                 && page.state !== NetworkTestController.Testing
        text: "複製報告"
        handler: function() {
            Clipboard.setText(page.networkTestController.report)
            Messenger.show("已複製")
        }
    }

    Popup {
        id: help
        objectName: "helpOverlay"
        parent: Overlay.overlay
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        background: Rectangle { color: Theme.surface }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 12
            IconButton {
                Layout.alignment: Qt.AlignRight
                iconSource: "qrc:/assets/images/close.svg"
                onClicked: help.close()
            }
            Label {
                text: "網路檢測說明"
                font.bold: true
                font.pixelSize: 20
                color: Theme.onSurface
            }
            Repeater {
                model: ["1. 開始檢測前，請關閉其他所有代理或加速應用程式，並停用所有會消耗網路流量的應用程式。",
                        "2. 檢測需要一些時間，請耐心等待，可隨時手動取消檢測。退出檢測頁面或關閉應用會自動取消檢測。",
                        "3. 檢測過程中，請保持本應用始終顯示在最前端，不要將本應用切換到後台。",
                        "4. 網路檢測只會檢測當前選中的線路。",
                        "5. 檢測高速線路時會消耗高速流量。"]
                Label {
                    required property string modelData
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: modelData
                    color: Theme.onSurface
                    font.pixelSize: 15
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
