import QtQuick
import QtQuick.Layouts
import Tiro

// A coupon as a ticket: its value and condition at the left, a dotted line,
// its title and state, and an optional control at the right.
Item {
    id: card
    // A card map of CouponLook.
    property var coupon: ({})
    property Component action: null
    property bool usable: true
    readonly property bool hasAction: action !== null && usable
    readonly property color disabledColor: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
    readonly property color fill: usable && action === null ? Theme.surface
                                : !usable && action !== null ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
                                : Theme.surfaceContainerHighest

    implicitHeight: 84 + 8
    Layout.fillWidth: true

    // A rounded rectangle with a half circle cut from the middle of each side.
    Canvas {
        id: shape
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        anchors.leftMargin: card.usable && card.action === null ? 0 : 16
        anchors.rightMargin: anchors.leftMargin
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        Connections { target: card; function onFillChanged() { shape.requestPaint() } }
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = card.fill
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, 5, 5)
            ctx.fill()
            ctx.globalCompositeOperation = "destination-out"
            ctx.beginPath()
            ctx.arc(0, height / 2, 10, 0, 2 * Math.PI)
            ctx.arc(width, height / 2, 10, 0, 2 * Math.PI)
            ctx.fill()
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 0
            anchors.rightMargin: 16
            spacing: 0

            ColumnLayout {
                Layout.preferredWidth: 90
                Layout.maximumWidth: 90
                spacing: 0
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    Text {
                        anchors.baseline: whole.baseline
                        text: card.coupon.prefix || ""
                        color: Theme.error
                        font.pixelSize: 14
                        font.family: Theme.fontFamily
                    }
                    Text {
                        id: whole
                        objectName: "couponValue"
                        text: card.coupon.whole || ""
                        color: Theme.error
                        font.pixelSize: 32
                        font.bold: true
                        font.family: Theme.fontFamily
                    }
                    Text {
                        anchors.baseline: whole.baseline
                        text: card.coupon.fraction || ""
                        color: Theme.error
                        font.pixelSize: 14
                        font.bold: true
                        font.family: Theme.fontFamily
                    }
                    Text {
                        anchors.baseline: whole.baseline
                        text: card.coupon.unit || ""
                        color: Theme.error
                        font.pixelSize: 14
                        font.family: Theme.fontFamily
                    }
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: card.coupon.condition || ""
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Theme.bodySmall
                    font.family: Theme.fontFamily
                }
            }
            VertDottedLinePainter {
                Layout.fillHeight: true
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                Layout.rightMargin: 12
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: card.coupon.title || ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.onSurface
                    font.pixelSize: 14
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "couponState"
                    Layout.fillWidth: true
                    text: card.coupon.stateText || ""
                    color: card.coupon.stateTone === "error" ? Theme.error
                         : card.coupon.stateTone === "disabled" ? card.disabledColor : Theme.onSurfaceVariant
                    font.pixelSize: Theme.bodySmall
                    font.family: Theme.fontFamily
                }
            }
            Loader {
                active: card.hasAction
                visible: active
                sourceComponent: card.action
            }
        }
    }
}
