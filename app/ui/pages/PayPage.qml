import QtQuick
import QtQuick.Layouts
import Tiro

// Paying an order: the amount, the QR code of the payment, and ways to open
// it; the order's state is checked until it is paid. Leaving asks first.
AppPage {
    id: page
    objectName: "payPage"
    title: "支付"
    property string pageName

    backHandler: function() { controller.requestLeave() }

    PayController {
        id: controller
        onLeave: Navigator.closeRoute(page)
    }
    Component.onCompleted: controller.start(page.arguments)

    Text {
        Layout.fillWidth: true
        Layout.topMargin: 8
        horizontalAlignment: Text.AlignHCenter
        text: controller.name
        wrapMode: Text.Wrap
        color: Theme.onSurface
        font.pixelSize: Theme.headlineSmall
        font.family: Theme.fontFamily
    }
    Text {
        objectName: "payAmount"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: controller.amountText
        color: Theme.onSurface
        font.pixelSize: Theme.titleMedium
        font.family: Theme.fontFamily
    }
    QrCodeWidget {
        Layout.fillWidth: true
        content: controller.qrData
        caption: controller.caption
    }
    Button {
        objectName: "appPayButton"
        visible: controller.appButtonText !== ""
        filled: true
        text: controller.appButtonText
        handler: function() { controller.launch() }
    }
    Button {
        objectName: "browserPayButton"
        text: "使用瀏覽器付款"
        handler: function() { controller.launch() }
    }
    Button {
        objectName: "paidButton"
        text: "已完成付款"
        handler: function() { controller.checkOrder() }
    }
}
