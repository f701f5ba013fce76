import QtQuick
import Tiro

// Binding an e-mail to the account, or changing it, with a code sent there.
VcodeFormPage {
    id: page
    property string email: ""
    property string code: ""

    EmailController { id: controller }

    title: controller.binding ? "綁定電郵" : "變更電郵"
    primaryLabel: controller.binding ? "綁定" : "變更"
    helpText: "驗證碼沒收到？\n1、可能被您的郵箱攔截，請檢查您的垃圾郵件\n2、點擊這裡 "
    inputs: [
        AppTextInput {
            label: controller.binding ? "電郵" : "新電郵"
            hint: controller.binding ? "請輸入您的電郵" : "請輸入您的新電郵"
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
    onPrimary: function() { return controller.confirm(page.email, page.code) }
}
