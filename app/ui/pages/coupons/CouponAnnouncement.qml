import QtQuick
import Tiro

// The coupons new to the user as cards that show their expiry: a box 450
// wide, 92 high per coupon for up to three; more scroll, without scroll bars,
// in a box two and a half cards high.
ListView {
    id: list
    // Card maps of CouponLook.
    property var coupons: []
    objectName: "couponAnnouncement"
    implicitWidth: 450
    implicitHeight: coupons.length > 3 ? 230 : 92 * coupons.length
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: coupons
    delegate: CouponCard {
        required property var modelData
        width: ListView.view.width
        coupon: modelData
    }
}
