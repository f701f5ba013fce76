import QtQuick
import Tiro

// Setting the account's first password, or changing it.
FormPage {
    id: page
    property string oldPassword: ""
    property string password: ""
    property string confirm: ""

    PasswordController { id: controller }

    title: controller.changing ? "變更密碼" : "設置密碼"
    primaryLabel: controller.changing ? "變更" : "設置"
    linkLabel: "忘記帳號或密碼？"
    inputs: controller.changing ? changeInputs : setInputs

    property list<Item> changeInputs: [
        AppTextInput {
            label: "密碼"
            hint: "請輸入您的舊密碼"
            maxLength: 16
            obscure: true
            validator: AccountRules.newPassword
            onChanged: function(text) { page.oldPassword = text }
        },
        AppTextInput {
            label: "新密碼"
            hint: "請輸入您的新密碼（6～16位）"
            maxLength: 16
            obscure: true
            validator: AccountRules.newPassword
            onChanged: function(text) { page.password = text }
        },
        AppTextInput {
            label: "確認密碼"
            hint: "請再次輸入您的新密碼"
            maxLength: 16
            obscure: true
            validator: AccountRules.newPassword
            onChanged: function(text) { page.confirm = text }
        }
    ]
    property list<Item> setInputs: [
        AppTextInput {
            label: "密碼"
            hint: "請輸入6～16位密碼"
            maxLength: 16
            obscure: true
            validator: AccountRules.newPassword
            onChanged: function(text) { page.password = text }
        },
        AppTextInput {
            label: "確認密碼"
            hint: "請再次輸入密碼"
            maxLength: 16
            obscure: true
            validator: AccountRules.newPassword
            onChanged: function(text) { page.confirm = text }
        }
    ]
    onPrimary: function() { return controller.submit(page.oldPassword, page.password, page.confirm) }
    onLink: function() { Navigator.pushNamed("/forgot") }
}
