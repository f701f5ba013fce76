import QtQuick
import Tiro

// Binding the inviter code once; after a new registration it may be skipped.
FormPage {
    id: page
    title: "綁定邀請碼"
    property string code: controller.boundCode

    InviterCodeController {
        id: controller
        welcomeRoute: page.routeName === "/welcome/inviter_code"
    }

    editable: controller.editable
    primaryLabel: "綁定"
    secondaryLabel: controller.welcomeRoute ? "跳過" : ""
    inputs: [
        AppTextInput {
            label: "邀請碼"
            maxLength: 16
            initialValue: controller.boundCode
            validator: AccountRules.inviterCode
            onChanged: function(text) { page.code = text }
        }
    ]
    extra: Component { UsageNotes {} }
    onPrimary: function() { return controller.bind(page.code) }
    onSecondary: function() { controller.skip() }
}
