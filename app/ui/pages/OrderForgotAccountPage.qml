import QtQuick
import Tiro

// The account that paid an order, signed in.
FormPage {
    id: page
    title: "找回帳號"
    property string tradeNo: ""

    RecoveryController { id: controller }

    primaryLabel: "找回"
    inputs: [
        AppTextInput {
            label: "訂單號碼"
            maxLength: 64
            validator: AccountRules.orderNumber
            onChanged: function(text) { page.tradeNo = text }
        }
    ]
    onPrimary: function() { return controller.accountByOrder(page.tradeNo) }
}
