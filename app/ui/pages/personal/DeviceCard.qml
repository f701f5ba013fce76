import QtQuick
import QtQuick.Layouts
import Tiro

// One device: its platform picture, its name, "此設備" or when it was last
// seen, and "刪除" for the others, which asks first.
Rectangle {
    id: card
    property var device: ({})
    signal deleteConfirmed()

    // The confirmation; its "刪除" signs the device out.
    function terminate() {
        AppAlertDialog.open(confirmBody, { title: "刪除設備", okLabel: "刪除" }).then(function(ok) {
            if (ok === true)
                card.deleteConfirmed()
        })
    }

    objectName: "deviceCard"
    implicitHeight: 72
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.outlineVariant

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 14
        TintedIcon {
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            source: card.device.icon || ""
            color: Theme.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: card.device.name || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                font.pixelSize: Theme.titleMedium
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "deviceSubtitle"
                text: card.device.subtitle || ""
                color: card.device.current ? Theme.primary : Theme.onSurfaceVariant
                font.pixelSize: Theme.bodySmall
                font.family: Theme.fontFamily
            }
        }
        Button {
            objectName: "deleteDeviceButton"
            visible: card.device.current !== true
            filled: true
            compact: true
            text: "刪除"
            handler: function() { card.terminate() }
        }
    }

    Component {
        id: confirmBody
        ColumnLayout {
            spacing: 12
            Text {
                text: "以下設備上的帳號將被登出"
                color: Theme.onSurfaceVariant
                font.pixelSize: Theme.bodyMedium
                font.family: Theme.fontFamily
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.outlineVariant }
            RowLayout {
                spacing: 12
                TintedIcon {
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    source: card.device.icon || ""
                    color: Theme.onSurfaceVariant
                }
                Text {
                    Layout.fillWidth: true
                    text: card.device.name || ""
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: Theme.titleMedium
                    font.family: Theme.fontFamily
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.outlineVariant }
        }
    }
}
