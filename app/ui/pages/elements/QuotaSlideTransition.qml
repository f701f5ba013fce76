import QtQuick
import Tiro

// The data ring's amount, the number large and the unit small. A new amount
// rises from below while fading in over 500 ms; the old one leaves upwards.
Item {
    id: root
    property string number
    property string unit

    implicitWidth: Math.max(current.implicitWidth, previous.implicitWidth)
    implicitHeight: current.implicitHeight
    clip: true

    component Amount: Row {
        id: amount
        property string number
        property string unit
        anchors.horizontalCenter: parent.horizontalCenter
        Text {
            id: digits
            text: amount.number
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            anchors.baseline: digits.baseline
            text: amount.unit
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySmall
        }
    }

    Amount { id: previous; opacity: 0 }
    Amount { id: current; objectName: "quotaAmount" }

    // Number and unit change one after the other: slide once for both.
    function slideIn() {
        if (current.number === number && current.unit === unit)
            return
        previous.number = current.number
        previous.unit = current.unit
        current.number = number
        current.unit = unit
        if (previous.number.length > 0)
            slide.restart()
    }
    onNumberChanged: Qt.callLater(slideIn)
    onUnitChanged: Qt.callLater(slideIn)
    Component.onCompleted: { current.number = number; current.unit = unit }

    ParallelAnimation {
        id: slide
        NumberAnimation { target: current; property: "y"; from: root.height; to: 0; duration: 500; easing.type: Easing.OutCubic }
        NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: 500 }
        NumberAnimation { target: previous; property: "y"; from: 0; to: -root.height; duration: 500; easing.type: Easing.OutCubic }
        NumberAnimation { target: previous; property: "opacity"; from: 1; to: 0; duration: 500 }
    }
}
