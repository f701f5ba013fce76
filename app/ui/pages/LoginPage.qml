import QtQuick
import Tiro

// Signing in with the account number or e-mail and the password.
FormPage {
    id: page
    title: "帳號登錄"
    property string account: controller.initialAccount
    property string password: ""

    LoginController { id: controller }

    primaryLabel: "登錄"
    linkLabel: "忘記帳號或密碼？"
    inputs: [
        AppTextInput {
            label: "帳號"
            hint: "請輸入數字帳號或電郵"
            maxLength: 64
            initialValue: controller.initialAccount
            validator: AccountRules.account
            onChanged: function(text) { page.account = text }
        },
        AppTextInput {
            label: "密碼"
            hint: "請輸入密碼"
            maxLength: 16
            obscure: true
            autoFocus: controller.initialAccount !== ""
            validator: AccountRules.loginPassword
            onChanged: function(text) { page.password = text }
        }
    ]
    onPrimary: function() { return controller.login(page.account, page.password) }
    onLink: function() { Navigator.pushNamed("/forgot") }
}
