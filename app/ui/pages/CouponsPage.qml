import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The user's coupons by state; an unused one leads to the plans.
TabLoaderPage {
    id: page
    objectName: "couponsPage"
    title: "優惠券"
    property string pageName
    property CouponsController couponsController
    tabs: ["未使用", "已使用", "已過期"]
    loader: function(force) { return page.couponsController.load(force) }
    views: [unusedView, usedView, expiredView]

    // The screen owns its controller.
    Component.onDestruction: if (page.couponsController) page.couponsController.release()

    Component {
        id: unusedView
        CouponList {
            coupons: page.couponsController.coupons
            usable: true
            action: Component {
                Button {
                    compact: true
                    text: "使用"
                    handler: function() { Navigator.pushNamed("/plans") }
                }
            }
        }
    }
    Component {
        id: usedView
        CouponList { coupons: page.couponsController.usedCoupons; usable: false }
    }
    Component {
        id: expiredView
        CouponList { coupons: page.couponsController.expiredCoupons; usable: false }
    }
}
