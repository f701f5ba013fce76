import QtQuick
import QtQuick.Layouts
import Tiro

// The upgrade of a plan: the payment channels (when there is a choice), the
// target and its price with "支付".
BottomSheet {
    id: sheet
    panelName: "upgradeSheet"
    property UserPlansController controller
    property var planType: 0
    property var offer: ({})
    property int channelChoice: 0

    function open(type, chosen) {
        sheet.planType = type
        sheet.offer = chosen
        sheet.channelChoice = 0
        sheet.visible = true
    }

    ChannelChoice {
        channels: sheet.controller ? sheet.controller.channels : []
        choice: sheet.channelChoice
        onChosen: function(index) { sheet.channelChoice = index }
    }
    Text {
        objectName: "upgradeTarget"
        text: "升級為" + (sheet.offer.targetName || "")
        color: Theme.onSurface
        font.pixelSize: Theme.titleMedium
        font.family: Theme.fontFamily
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
            objectName: "upgradePrice"
            Layout.alignment: Qt.AlignBaseline
            text: Format.s2Y(sheet.offer.amount || 0)
            color: Theme.onSurface
            font.pixelSize: 32
            font.family: Theme.fontFamily
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "upgradePayButton"
            filled: true
            compact: true
            fixedWidth: 120
            text: "支付"
            handler: function() {
                sheet.close()
                sheet.controller.upgrade(sheet.planType, sheet.offer.target, sheet.offer.amount, sheet.channelChoice)
            }
        }
    }
}
