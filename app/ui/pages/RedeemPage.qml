import QtQuick
import QtQuick.Layouts
import Tiro

// Exchanging a redeem code for a reward.
FormPage {
    id: page
    title: "兌換碼"
    property string pageName
    property string code: ""

    RedeemController {
        id: controller
        onRedeemed: codeText.text = ""
    }
    TextController { id: codeText }

    editable: true
    primaryLabel: "兌換"
    inputs: [
        AppTextInput {
            objectName: "redeemInput"
            label: "兌換碼"
            maxLength: 16
            controller: codeText
            validator: function(text) { return controller.validate(text) }
            onSaved: function(text) { page.code = text }
        }
    ]
    extra: Component {
        ColumnLayout {
            spacing: 6
            readonly property color disabledColor: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
            Text {
                text: "兌換說明"
                color: Theme.onSurface
                font.pixelSize: 12
                font.family: Theme.fontFamily
            }
            Text {
                text: "1.兌換碼為一串字母與數字的組合\n2.輸入正確的兌換碼後即可領取獎勵\n3.兌換成功後，可在“帳戶信息”中查看"
                color: parent.disabledColor
                lineHeight: 1.3
                font.pixelSize: 12
                font.family: Theme.fontFamily
            }
            Text {
                text: "使用說明"
                color: Theme.onSurface
                font.pixelSize: 12
                font.family: Theme.fontFamily
            }
            Text {
                text: "同一個兌換碼僅限兌換一次，不可重複兌換使用"
                color: parent.disabledColor
                font.pixelSize: 12
                font.family: Theme.fontFamily
            }
        }
    }
    onPrimary: function() { return controller.submit(page.code) }
}
