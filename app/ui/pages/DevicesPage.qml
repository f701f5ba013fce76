import QtQuick
import QtQuick.Layouts
import Tiro

// The devices signed in to the account; the others can be signed out.
AppLoaderPage {
    id: page
    objectName: "devicesPage"
    property string pageName
    property DevicesController devicesController

    title: "設備"
    refreshable: true
    loader: function(force) { return page.devicesController.load(force) }

    content: Component {
        ColumnLayout {
            property var value
            spacing: 8
            Repeater {
                model: page.devicesController.devices
                DeviceCard {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    device: modelData
                    onDeleteConfirmed: page.devicesController.onDeviceDeleted(modelData.id)
                }
            }
            EmptyView {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 60
                visible: page.devicesController.devices.length === 0
                subject: "設備"
            }
            Item { Layout.preferredHeight: 12 }
        }
    }
}
