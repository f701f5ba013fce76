import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// One of the user's plans: name and end, devices and the next data reset,
// data use, and the upgrades on offer. The plan in force is filled, the
// others outlined.
Rectangle {
    id: card
    property var plan: ({})
    readonly property bool active: plan.active === true
    readonly property color ink: active ? Theme.onPrimaryContainer : Theme.onSurface
    signal upgrade(var offer)

    objectName: "userPlanCard"
    implicitHeight: rows.implicitHeight + 32
    radius: 12
    color: active ? Theme.primaryContainer : "transparent"
    border.width: active ? 0 : 1
    border.color: Theme.outlineVariant

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: card.plan.name || ""
                color: card.ink
                font.pixelSize: Theme.titleLarge
                font.family: Theme.fontFamily
            }
            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "planExpired"
                    Layout.alignment: Qt.AlignRight
                    visible: card.plan.expired === true
                    text: "已過期"
                    color: Theme.error
                    font.pixelSize: Theme.titleMedium
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "planExpires"
                    Layout.alignment: Qt.AlignRight
                    text: card.plan.expiresText || ""
                    color: card.ink
                    opacity: card.plan.expired ? 0.5 : 1
                    font.pixelSize: card.plan.expired ? Theme.labelMedium : Theme.titleMedium
                    font.family: Theme.fontFamily
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: card.plan.devicesText || ""
                color: card.ink
                font.pixelSize: Theme.bodyMedium
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "planReset"
                visible: text !== ""
                text: card.plan.resetText || ""
                color: card.ink
                font.pixelSize: Theme.bodySmall
                font.family: Theme.fontFamily
            }
        }
        ProgressBar {
            objectName: "planUsage"
            Layout.fillWidth: true
            visible: card.plan.hasDataLimit === true
            from: 0
            to: 1
            value: Math.min(1, card.plan.used || 0)
        }
        RowLayout {
            Layout.fillWidth: true
            visible: (card.plan.usedText || "") !== ""
            Text {
                objectName: "planUsed"
                Layout.fillWidth: true
                text: card.plan.usedText || ""
                color: card.ink
                font.pixelSize: Theme.bodySmall
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "planLeft"
                text: card.plan.leftText || ""
                color: card.ink
                font.pixelSize: Theme.bodySmall
                font.family: Theme.fontFamily
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: (card.plan.upgrades || []).length > 0
            spacing: 8
            Item { Layout.fillWidth: true }
            Repeater {
                model: card.plan.upgrades || []
                Button {
                    required property var modelData
                    objectName: "upgradeButton"
                    filled: true
                    compact: true
                    text: modelData.label
                    handler: function() { card.upgrade(modelData) }
                }
            }
        }
    }
}
