import QtQuick
import QtQuick.Layouts
import Tiro

// A failed load: the network picture, the failure's text and a retry button.
ColumnLayout {
    id: root
    property string text
    property var retry: null
    spacing: 0

    StatePicture {
        Layout.alignment: Qt.AlignHCenter
        file: "qrc:/assets/images/network.png"
    }
    Text {
        objectName: "errorText"
        Layout.alignment: Qt.AlignHCenter
        text: root.text
        color: Theme.onSurface
        font.pixelSize: Theme.titleMedium
        font.family: Theme.fontFamily
    }
    Item { Layout.preferredHeight: 64 }
    Button {
        objectName: "retryButton"
        Layout.alignment: Qt.AlignHCenter
        text: "重試"
        filled: true
        fixedWidth: 120
        handler: root.retry
    }
}
