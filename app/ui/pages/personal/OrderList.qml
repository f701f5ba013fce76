import QtQuick
import QtQuick.Controls
import Tiro

// One tab of the orders: the cards, or the empty view.
ListView {
    id: list
    property var orders: []
    property OrdersController controller

    objectName: "orderList"
    clip: true
    spacing: 8
    topMargin: 8
    bottomMargin: 8
    model: orders
    ScrollBar.vertical: ScrollBar {}

    delegate: OrderCard {
        required property var modelData
        x: 16
        width: list.width - 32
        order: modelData
        onBuy: list.controller.buy(modelData.id)
    }
    EmptyView {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 80
        visible: list.count === 0
        subject: "訂單"
    }
}
