import QtQuick
import QtQuick.Controls
import Tiro

// One tab of the coupons screen: its cards, or the empty view.
ListView {
    id: list
    property var coupons: []
    property bool usable: true
    property Component action: null
    objectName: usable ? "unusedCoupons" : "otherCoupons"
    clip: true
    topMargin: 8
    bottomMargin: 8
    model: coupons
    delegate: CouponCard {
        required property var modelData
        width: ListView.view.width
        coupon: modelData
        usable: list.usable
        action: list.action
    }
    EmptyView {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 80
        visible: list.count === 0
        subject: "優惠券"
    }
}
