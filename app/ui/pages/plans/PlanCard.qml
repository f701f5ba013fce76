import QtQuick
import QtQuick.Layouts
import Tiro

// One plan on sale: name and days, the price (struck through under the best
// coupon's price when there is one), what it gives, its labels and "立即購買".
Rectangle {
    id: card
    property var plan: ({})
    signal buy(var planId)

    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.outlineVariant

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 8

        Text {
            Layout.fillWidth: true
            text: card.plan.title || ""
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.pixelSize: Theme.titleLarge
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "priceLine"
            text: card.plan.priceLine || ""
            color: card.plan.hasCoupon ? Theme.outlineVariant : Theme.onSurface
            font.strikeout: !!card.plan.hasCoupon
            font.pixelSize: Theme.bodyLarge
            font.family: Theme.fontFamily
        }
        RowLayout {
            visible: !!card.plan.hasCoupon
            spacing: 8
            Text {
                objectName: "discountedLine"
                text: card.plan.discountedLine || ""
                color: Theme.secondary
                font.pixelSize: 16
                font.family: Theme.fontFamily
            }
            Rectangle {
                Layout.preferredWidth: Math.max(80, reduced.implicitWidth + 8)
                Layout.preferredHeight: 16
                radius: 3
                color: Theme.errorContainer
                Text {
                    id: reduced
                    anchors.centerIn: parent
                    text: card.plan.reducedText || ""
                    color: Theme.error
                    font.pixelSize: 10
                    font.family: Theme.fontFamily
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: card.plan.features || ""
            wrapMode: Text.Wrap
            lineHeight: 1.3
            color: Theme.onSurfaceVariant
            font.pixelSize: Theme.bodyMedium
            font.family: Theme.fontFamily
        }
        Flow {
            Layout.fillWidth: true
            visible: (card.plan.labels || []).length > 0
            spacing: 6
            Repeater {
                model: card.plan.labels || []
                Badge { required property string modelData; text: modelData }
            }
        }
        Button {
            objectName: "buyButton"
            Layout.alignment: Qt.AlignRight
            compact: true
            filled: true
            text: "立即購買"
            handler: function() { card.buy(card.plan.id) }
        }
    }
}
