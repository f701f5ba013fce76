import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// A payment page loaded out of sight, only to hand its payment-app address
// to the desktop; the user sees a spinner. Closes with true once handed
// over, with false on a load error or when nothing comes in time.
Page {
    id: page
    objectName: "webPage"
    title: "支付"
    property string routeName
    property var parameters: ({})
    property var arguments: ({})
    property string pageName

    WebController {
        id: controller
        onFinished: function(result) { Navigator.closeRoute(page, result) }
    }
    Component.onCompleted: controller.start(page.arguments)

    background: Rectangle { color: Theme.surface }
    header: Rectangle {
        height: 64
        color: Theme.surface
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: page.title
            color: Theme.onSurface
            font.pixelSize: Theme.titleLarge
            font.family: Theme.fontFamily
        }
    }

    // The engine is only loaded for a web address, when this page is open.
    Loader {
        id: web
        objectName: "webViewLoader"
        anchors.fill: parent
        active: controller.data !== ""
        source: Qt.resolvedUrl("pay/PaymentWebView.qml")
        onLoaded: item.controller = controller
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.surface
        WaveDots {
            anchors.centerIn: parent
            size: 48
            color: Theme.secondary
        }
        MouseArea { anchors.fill: parent }
    }
}
