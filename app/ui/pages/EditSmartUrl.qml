import QtQuick
import QtQuick.Layouts
import Tiro

// A new rule, or the rule at the "index" argument: its strategy and domain.
AppPage {
    id: page
    title: editor.editing ? "編輯自定義規則" : "新增自定義規則"

    SmartUrlEditor {
        id: editor
        onCloseRequested: Navigator.back()
    }
    property bool opened: false
    Component.onCompleted: {
        editor.open(page.arguments ? page.arguments.index : undefined)
        page.opened = true
    }

    SettingRow {
        objectName: "strategyRow"
        title: "策略"
        value: SmartUrlStrategy.label
        arrow: true
        onActivated: Navigator.pushNamed("/settings/smart_url/edit/strategy")
    }
    Loader {
        // Made once the rule is known, so the field starts with its text.
        Layout.fillWidth: true
        Layout.topMargin: 8
        active: page.opened
        sourceComponent: AppTextInput {
            objectName: "domainInput"
            label: "域名"
            hint: "例如：google.com"
            maxLength: 32
            autoFocus: true
            initialValue: editor.initialText
            textInputAction: AppTextInput.Done
            onChanged: function(text) { editor.text = text }
            onSubmitted: editor.confirm()
        }
    }
    Button {
        objectName: "confirmButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        filled: true
        fixedWidth: 200
        text: editor.busy ? "" : (editor.editing ? "確定" : "新增")
        handler: editor.busy ? null : editor.confirm
        WaveDots {
            anchors.centerIn: parent
            visible: editor.busy
            size: 20
            color: Theme.primary
        }
    }
}
