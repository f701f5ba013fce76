import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// A port screen: automatic or custom, the port field in custom mode, and
// "確定", which checks, saves and closes.
AppPage {
    id: page
    property alias socks: screen.socks
    title: screen.title

    PortScreen {
        id: screen
        onCloseRequested: Navigator.back()
    }

    RadioTile {
        objectName: "automaticTile"
        label: "自動"
        value: true
        groupValue: screen.automatic
        onChanged: function(value) { screen.automatic = value }
    }
    RadioTile {
        objectName: "customTile"
        label: "自定義"
        value: false
        groupValue: screen.automatic
        onChanged: function(value) { screen.automatic = value }
    }
    Loader {
        Layout.fillWidth: true
        Layout.topMargin: 8
        active: !screen.automatic
        visible: active
        sourceComponent: AppTextInput {
            objectName: "portInput"
            label: "端口"
            hint: "端口範圍：1024～65535"
            maxLength: 5
            initialValue: screen.text
            autoFocus: screen.text !== ""
            textInputAction: AppTextInput.Done
            onChanged: function(text) { screen.text = text }
            onSubmitted: screen.confirm()
        }
    }
    Button {
        objectName: "confirmButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        filled: true
        fixedWidth: 200
        text: screen.busy ? "" : "確定"
        handler: screen.busy ? null : screen.confirm
        WaveDots {
            anchors.centerIn: parent
            visible: screen.busy
            size: 20
            color: Theme.primary
        }
    }
}
