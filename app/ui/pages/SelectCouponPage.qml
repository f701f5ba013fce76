import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// Choosing the coupon for a plan: its usable coupons, best first, each with a
// radio button that can also be cleared; then those it cannot use.
AppPage {
    id: page
    title: "選擇優惠券"
    property string pageName
    readonly property PlansController controller: ShopControllers.plans()
    readonly property var planId: page.arguments.plan_id !== undefined ? page.arguments.plan_id : 0
    property int selection: page.arguments.coupon_idx !== undefined ? page.arguments.coupon_idx : -1
    readonly property var usable: controller ? controller.usableCoupons(planId) : []
    readonly property var unusable: controller ? controller.unusableCoupons(planId) : []

    function choose(index) {
        page.selection = page.selection === index ? -1 : index
        if (page.controller)
            page.controller.couponIndex = page.selection
    }

    Text {
        visible: page.usable.length > 0
        text: "可用優惠券（" + page.usable.length + "）"
        color: Theme.onSurface
        font.pixelSize: Theme.titleSmall
        font.family: Theme.fontFamily
    }
    Repeater {
        model: page.usable
        CouponCard {
            required property var modelData
            required property int index
            objectName: "usableCoupon"
            coupon: modelData
            usable: true
            action: Component {
                RadioButton {
                    objectName: "couponRadio"
                    checked: page.selection === index
                    onClicked: page.choose(index)
                }
            }
        }
    }
    Text {
        visible: page.unusable.length > 0
        text: "不可用優惠券（" + page.unusable.length + "）"
        color: Theme.onSurface
        font.pixelSize: Theme.titleSmall
        font.family: Theme.fontFamily
    }
    Repeater {
        model: page.unusable
        CouponCard {
            required property var modelData
            objectName: "unusableCoupon"
            coupon: modelData
            usable: false
        }
    }
    EmptyView {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 80
        visible: page.usable.length === 0 && page.unusable.length === 0
        subject: "優惠券"
    }
}
