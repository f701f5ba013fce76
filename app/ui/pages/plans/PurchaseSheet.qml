import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The purchase sheet over the plans screen: payment channels (when there is
// a choice), the coupon row and the price with "支付". It lives in the
// screen, so the coupon choice opens above it and it is still there after.
Item {
    id: sheet
    property PlansController controller
    property var planId: 0
    readonly property bool opened: visible
    // Redrawn when the chosen coupon or channel changes.
    readonly property var info: controller ? (controller.couponIndex, controller.channelIndex, controller.sheet(planId)) : ({})

    visible: false
    function open(id) {
        sheet.planId = id
        sheet.controller.preBuy(id)
        sheet.visible = true
    }
    function close() { sheet.visible = false }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
        MouseArea { anchors.fill: parent; onClicked: sheet.close() }
    }

    Rectangle {
        id: panel
        objectName: "purchaseSheet"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: rows.implicitHeight + 40
        color: Theme.surface
        radius: 5
        // Only the top corners are round.
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 5; color: parent.color }
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 20
            spacing: 12

            Repeater {
                model: sheet.controller && sheet.controller.channels.length >= 2 ? sheet.controller.channels : []
                RowLayout {
                    required property string modelData
                    required property int index
                    Layout.fillWidth: true
                    Image {
                        objectName: "channelPicture"
                        Layout.preferredHeight: 20
                        Layout.preferredWidth: 100
                        source: "qrc:/assets/images/" + modelData + ".svg"
                        sourceSize.height: 40
                        fillMode: Image.PreserveAspectFit
                        horizontalAlignment: Image.AlignLeft
                    }
                    Item { Layout.fillWidth: true }
                    RadioButton {
                        objectName: "channelRadio"
                        checked: index === sheet.controller.channelIndex
                        onClicked: sheet.controller.channelIndex = index
                    }
                }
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
    }
}
