import QtQuick
import Tiro

// The time ring: the used share of the plan's time, the time left and the
// plan's name in the middle, or one notice when nothing counts down.
// Transparent without a plan.
Item {
    id: root
    width: 100
    height: 100
    opacity: counter.shown ? 1 : 0

    DateCounterState { id: counter }

    QuotaRing {
        anchors.fill: parent
        value: counter.value
    }
    Text {
        objectName: "timeNotice"
        anchors.centerIn: parent
        visible: counter.notice.length > 0
        text: counter.notice
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodyMedium
    }
    Column {
        anchors.centerIn: parent
        visible: counter.notice.length === 0
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "剩餘"
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySmall
        }
        Row {
            objectName: "timeLeft"
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                id: days
                text: counter.number
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.bold: true
            }
            Text {
                anchors.baseline: days.baseline
                text: counter.unit
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySmall
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, 76)
            elide: Text.ElideRight
            text: counter.planName
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySmall
        }
    }
}
