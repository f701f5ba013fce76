import QtQuick
import Tiro

// A new password for the account that paid an order.
FormPage {
    id: page
    title: "重置密碼"
    property string tradeNo: ""
    property string password: ""
    property string confirm: ""

    RecoveryController { id: controller }

    primaryLabel: "重置"
    inputs: [
        AppTextInput {
            label: "訂單號碼"
            maxLength: 64
            validator: AccountRules.orderNumber
            onChanged: function(text) { page.tradeNo = text }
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
    onPrimary: function() { return controller.passwordByOrder(page.tradeNo, page.password, page.confirm) }
}
