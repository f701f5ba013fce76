import QtQuick
import Tiro

// The new password once the e-mail code was confirmed.
FormPage {
    id: page
    title: "重置密碼"
    property string password: ""
    property string confirm: ""
    readonly property string email: parameters && parameters.email !== undefined ? parameters.email : ""

    RecoveryController { id: controller }

    primaryLabel: "重置"
    inputs: [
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
    onPrimary: function() { return controller.passwordByEmail(page.email, page.password, page.confirm) }
}
