import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro
import "diagnostics"

// The diagnosis: five checks of the road to the backend, advice and one button.
AppPage {
    id: page
    property string pageName
    readonly property int state: diagnosis.state
    readonly property var statuses: diagnosis.statuses

    title: "網路診斷"
    backHandler: function() { diagnosis.leave().then(function() { Navigator.back() }) }

    DiagnoseState { id: diagnosis; objectName: "diagnosis" }

    // Copies what cannot be opened.
    function openLink(url, value) {
        Links.canOpenUrl(url).then(function(ok) {
            if (ok) {
                Links.openUrl(url)
            } else {
                Clipboard.setText(value)
                Messenger.show("已複製")
            }
        })
    }

    Item {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 150
        Layout.preferredHeight: 150
        ThreeArchedCircle {
            anchors.centerIn: parent
            size: 150
            strokeWidth: 4
            animating: page.state === DiagnoseState.Running
        }
        Label {
            objectName: "stateText"
            anchors.centerIn: parent
            font.pixelSize: 16
            color: Theme.onSurface
            text: {
                switch (page.state) {
                case DiagnoseState.Cancelled: return "診斷已取消"
                case DiagnoseState.Cancelling: return "正在取消.."
                case DiagnoseState.Running: return "正在診斷.."
                case DiagnoseState.Finished: return "診斷已完成"
                default: return "診斷未開始"
                }
            }
        }
    }

    Repeater {
        model: ["本地網路", "域名解析", "連接安全", "網路連接", "數據傳輸"]
        CheckRow {
            required property string modelData
            required property int index
            label: modelData
            // Pass, partial and fail read as good, fair and bad.
            level: {
                const status = page.statuses[index]
                return status === 1 ? 3 : status === 2 ? 2 : status === 3 ? 1 : 0
            }
        }
    }

    ColumnLayout {
        objectName: "advice"
        Layout.fillWidth: true
        visible: diagnosis.advice >= 1
        spacing: 8
        Label {
            text: "診斷建議"
            font.bold: true
            font.pixelSize: 16
            color: Theme.onSurface
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.onSurface
            text: diagnosis.advice === 3 ? "請前往官方網站下載最新版本安裝包或者通過以下方式聯繫Tiro官方團隊"
                                         : "網絡檢測正常，請返回上級頁面重試"
        }
        Repeater {
            model: diagnosis.advice === 3 ? [
                { label: "官方網站：", value: diagnosis.supportTexts[0], url: diagnosis.supportTexts[0] },
                { label: "電郵：", value: diagnosis.supportTexts[1], url: "mailto:" + diagnosis.supportTexts[1] },
                { label: "Telegram群組：", value: diagnosis.supportTexts[2], url: diagnosis.supportTexts[2] }
            ] : []
            Label {
                required property var modelData
                visible: modelData.value.length > 0
                Layout.fillWidth: true
                wrapMode: Text.WrapAnywhere
                color: Theme.primary
                text: modelData.label + modelData.value
                font.underline: true
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.openLink(modelData.url, modelData.value)
                }
            }
        }
    }

    Button {
        objectName: "diagnoseButton"
        filled: true
        text: page.state === DiagnoseState.NotStarted ? "開始診斷"
              : page.state === DiagnoseState.Running ? "取消診斷"
              : page.state === DiagnoseState.Cancelling ? "正在取消" : "重新診斷"
        handler: page.state === DiagnoseState.Cancelling ? null : function() { diagnosis.press() }
    }
}
