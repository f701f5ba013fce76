import QtQuick
import QtQuick.Layouts
import Tiro

// The releases so far: name and date, the notes below, lines between.
AppLoaderPage {
    id: page

    objectName: "versionsPage"
    title: "版本歷史"
    loader: function(force) { return ContentLoader.versions() }
    content: Component {
        ColumnLayout {
            property var value
            spacing: 0
            Repeater {
                model: value || []
                ColumnLayout {
                    required property var modelData
                    required property int index
                    objectName: "versionEntry"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 8
                    Rectangle {
                        visible: index > 0
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.outlineVariant
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        Text {
                            text: modelData.name
                            color: Theme.onSurface
                            font.pixelSize: Theme.titleMedium
                            font.bold: true
                            font.family: Theme.fontFamily
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            text: modelData.createdAt
                            color: Theme.onSurfaceVariant
                            font.pixelSize: Theme.bodySmall
                            font.family: Theme.fontFamily
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        text: modelData.notes
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        font.pixelSize: Theme.bodyMedium
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }
}
