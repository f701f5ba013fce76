import QtQuick
import Tiro

// Recovery by e-mail, first step: a code to the bound address, then its check.
VcodeFormPage {
    id: page
    title: "通過電郵找回密碼"
    property string email: ""
    property string code: ""

    RecoveryController { id: controller }

    primaryLabel: "下一步"
    helpText: "驗證碼沒收到？\n1、可能被您的郵箱攔截，請檢查您的垃圾郵件\n2、點擊這裡 "
    inputs: [
        AppTextInput {
            label: "電郵"
            hint: "請輸入您的電郵"
            maxLength: 64
            validator: AccountRules.email
            onChanged: function(text) { page.email = text }
        }
    ]
    codeInputs: [
        AppTextInput {
            label: "驗證碼"
            hint: "請輸入電郵收到的驗證碼"
            maxLength: 6
            validator: AccountRules.vcode
            onChanged: function(text) { page.code = text }
        }
    ]
    onSecondary: function() { return controller.sendCode(page.email) }
    onPrimary: function() { return controller.confirmCode(page.email, page.code) }
}
