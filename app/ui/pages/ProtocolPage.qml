import QtQuick
import QtQuick.Layouts
import Tiro

// An agreement (service or privacy) from the application's own text.
AppLoaderPage {
    id: page
    property string asset

    objectName: "protocolPage"
    loader: function(force) { return ContentLoader.protocol(page.asset) }
    content: Component {
        ColumnLayout {
            property var value
            spacing: 8
            Repeater {
                model: value || []
                ColumnLayout {
                    required property var modelData
                    objectName: "protocolSection"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 6
                    Text {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        text: modelData.title
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.pixelSize: Theme.titleLarge
                        font.family: Theme.fontFamily
                    }
                    Text {
                        Layout.fillWidth: true
                        text: modelData.content
                        wrapMode: Text.Wrap
                        opacity: 0.7
                        color: Theme.onSurface
                        font.pixelSize: Theme.bodyMedium
                        font.family: Theme.fontFamily
                    }
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }
}
