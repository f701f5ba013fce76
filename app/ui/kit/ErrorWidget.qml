import QtQuick
import QtQuick.Layouts
import Tiro

// A failed load: the network picture, the failure's text and a retry button.
ColumnLayout {
    id: root
    property string text
    property var retry: null
    spacing: 0

    Image {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 150
        Layout.preferredHeight: 150 * (sourceSize.width > 0 ? sourceSize.height / sourceSize.width : 1)
        source: "qrc:/assets/images/network.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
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
