import QtQuick
import QtQuick.Layouts
import Tiro

// One order: its name, "去支付" while unpaid or else its state, the payment
// channel, the amount and when it was made.
Rectangle {
    id: card
    property var order: ({})
    signal buy()

    objectName: "orderCard"
    implicitHeight: rows.implicitHeight + 28
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.outlineVariant

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: card.order.name || ""
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: Theme.titleLarge
                font.family: Theme.fontFamily
            }
            Button {
                objectName: "payAgainButton"
                visible: card.order.payable === true
                filled: true
                compact: true
                implicitHeight: 32
                font.pixelSize: 12
                text: "去支付"
                handler: function() { card.buy() }
            }
            Text {
                objectName: "orderState"
                visible: card.order.payable !== true
                text: card.order.stateText || ""
                color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                font.pixelSize: Theme.bodyMedium
                font.family: Theme.fontFamily
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Image {
                Layout.preferredHeight: 16
                Layout.preferredWidth: implicitHeight > 0 ? implicitWidth * 16 / implicitHeight : 0
                source: card.order.channel ? "qrc:/assets/images/" + card.order.channel + ".svg" : ""
                sourceSize.height: 32
                fillMode: Image.PreserveAspectFit
            }
            Text {
                objectName: "orderAmount"
                text: card.order.amountText || ""
                color: Theme.onSurface
                font.pixelSize: Theme.bodyMedium
                font.family: Theme.fontFamily
            }
            Item { Layout.fillWidth: true }
            Text {
                text: card.order.createdAt || ""
                color: Theme.onSurfaceVariant
                font.pixelSize: Theme.bodySmall
                font.family: Theme.fontFamily
            }
        }
    }
}
