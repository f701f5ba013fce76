import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The purchase sheet over the plans screen: payment channels (when there is
// a choice), the coupon row and the price with "支付". It lives in the
// screen, so the coupon choice opens above it and it is still there after.
BottomSheet {
    id: sheet
    panelName: "purchaseSheet"
    property PlansController controller
    property var planId: 0
    // Redrawn when the chosen coupon or channel changes.
    readonly property var info: controller ? (controller.couponIndex, controller.channelIndex, controller.sheet(planId)) : ({})

    function open(id) {
        sheet.planId = id
        sheet.controller.preBuy(id)
        sheet.visible = true
    }

    ChannelChoice {
        channels: sheet.controller ? sheet.controller.channels : []
        choice: sheet.controller ? sheet.controller.channelIndex : 0
        onChosen: function(index) { sheet.controller.channelIndex = index }
    }

    RowLayout {
        Layout.fillWidth: true
        Text {
            text: "優惠券："
            color: Theme.onSurface
            font.pixelSize: Theme.bodyLarge
            font.family: Theme.fontFamily
        }
        Item { Layout.fillWidth: true }
        AbstractButton {
            id: couponButton
            objectName: "couponButton"
            implicitWidth: couponRow.implicitWidth + 16
            implicitHeight: 40
            onClicked: Navigator.pushNamed("/plans/coupons",
                                           { "plan_id": sheet.planId, "coupon_idx": sheet.controller.couponIndex })
            contentItem: Row {
                id: couponRow
                spacing: 4
                Text {
                    objectName: "couponText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: sheet.info.couponText || ""
                    color: sheet.info.couponTone === "error" ? Theme.error
                         : sheet.info.couponTone === "disabled"
                           ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38) : Theme.primary
                    font.pixelSize: Theme.labelLarge
                    font.family: Theme.fontFamily
                }
                ForwardArrow { anchors.verticalCenter: parent.verticalCenter; scale: 0.75 }
            }
            background: Item {}
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.alignment: Qt.AlignBaseline
            text: "¥"
            color: Theme.onSurface
            font.pixelSize: 14
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "sheetPrice"
            Layout.alignment: Qt.AlignBaseline
            text: sheet.info.price || ""
            color: Theme.onSurface
            font.pixelSize: 32
            font.family: Theme.fontFamily
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "payButton"
            filled: true
            compact: true
            fixedWidth: 120
            text: "支付"
            handler: function() {
                const couponId = sheet.info.couponId || 0
                sheet.close()
                sheet.controller.buy(sheet.planId, couponId)
            }
        }
    }
}
