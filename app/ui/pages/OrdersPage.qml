import QtQuick
import Tiro

// The user's orders in four tabs: all of them, then paid, paying and cancelled.
TabLoaderPage {
    id: page
    objectName: "ordersPage"
    property string pageName
    property OrdersController ordersController

    title: "訂單"
    tabs: ["全部", "已支付", "支付中", "已取消"]
    loader: function(force) { return page.ordersController.load(force) }
    views: [
        Component { OrderList { orders: page.ordersController.orders; controller: page.ordersController } },
        Component { OrderList { orders: page.ordersController.paidOrders; controller: page.ordersController } },
        Component { OrderList { orders: page.ordersController.payingOrders; controller: page.ordersController } },
        Component { OrderList { orders: page.ordersController.cancelledOrders; controller: page.ordersController } }
    ]
}
