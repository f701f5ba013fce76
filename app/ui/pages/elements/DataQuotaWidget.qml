import QtQuick
import Tiro

// The data ring: the used share of the plan's high-speed data, the amount
// left in the middle. Transparent without a plan.
Item {
    id: root
    width: 100
    height: 100
    opacity: quota.shown ? 1 : 0

    DataQuotaState { id: quota }

    QuotaRing {
        anchors.fill: parent
        value: quota.value
    }
    Column {
        anchors.centerIn: parent
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "剩餘"
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySmall
        }
        QuotaSlideTransition {
            objectName: "dataAmount"
            anchors.horizontalCenter: parent.horizontalCenter
            number: quota.number
            unit: quota.unit
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "高速流量"
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySmall
        }
    }
}
