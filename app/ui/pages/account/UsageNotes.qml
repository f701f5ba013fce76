import QtQuick
import QtQuick.Layouts
import Tiro

// The inviter-code screen's notes under the field.
ColumnLayout {
    spacing: 6
    readonly property color disabledColor: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
    Text {
        text: "使用說明"
        color: Theme.onSurface
        font.pixelSize: Theme.titleMedium
        font.family: Theme.fontFamily
    }
    Repeater {
        model: ["1.邀請碼為一串字母與數字的組合",
                "2.綁定正確的邀請碼後再付費，邀請人和被邀請人才可獲得獎勵",
                "3.付費成功後，可在“帳戶信息”-“套餐”中查看獎勵",
                "4.邀請碼綁定後不可修改"]
        Text {
            required property string modelData
            Layout.fillWidth: true
            text: modelData
            wrapMode: Text.Wrap
            color: parent.disabledColor
            font.pixelSize: Theme.bodySmall
            font.family: Theme.fontFamily
        }
    }
}
