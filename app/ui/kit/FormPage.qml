import QtQuick
import QtQuick.Layouts
import Tiro

// A screen of text fields and buttons: validates, saves, runs onPrimary under
// the session guard, shows the text it returns, and maps backend and network
// failures to the standard messages. Not editable: the whole form is inert.
AppPage {
    id: page
    property list<Item> inputs
    property string primaryLabel
    property string linkLabel: ""
    property string secondaryLabel: ""
    property Component extra: null
    property bool editable: true
    property var onPrimary: null       // function() → AsyncResult, text or nothing
    property var onLink: null
    property var onSecondary: null
    property var prepared: []
    property bool allValid: true
    readonly property bool busy: form.busy
    readonly property FormState formState: form

    FormState { id: form }
    Component { id: controllerType; TextController {} }

    function revalidate() { page.allValid = FormInputs.allValid(page.prepared) }

    function primaryPressed() {
        let valid = true
        for (const input of page.prepared)
            valid = input.validate() && valid
        if (!valid)
            return
        for (const input of page.prepared)
            input.save()
        form.submit(page.onPrimary)
    }

    Component.onCompleted: {
        const list = []
        for (let i = 0; i < inputs.length; ++i)
            list.push(inputs[i])
        const prepared = FormInputs.prepare(list, function() { return controllerType.createObject(page) }, false)
        const anyAutoFocus = prepared.some(function(input) { return input.autoFocus })
        for (let i = 0; i < prepared.length; ++i) {
            const input = prepared[i]
            const first = i === 0
            const last = i === prepared.length - 1
            const own = input.autoFocus
            input.parent = fields
            input.Layout.fillWidth = true
            input.autoFocus = anyAutoFocus ? own : (first && page.editable)
            input.enabled = Qt.binding(function() { return page.editable && !form.busy })
            input.textInputAction = last ? AppTextInput.Done : AppTextInput.Next
            input.changed.connect(page.revalidate)
            if (input.autoFocus)
                input.field.forceActiveFocus()
        }
        page.prepared = prepared
        revalidate()
    }
    Component.onDestruction: {
        for (const input of page.prepared) {
            if (input.controller && input.controller.parent === page)
                input.controller.destroy()
        }
    }

    SafeWidget {
        Layout.fillWidth: true
        ColumnLayout {
            id: formColumn
            objectName: "form"
            width: parent.width
            spacing: 16
            enabled: page.editable && !form.busy
            ColumnLayout {
                id: fields
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 16
            }
            Loader {
                Layout.alignment: Qt.AlignLeft
                active: page.extra !== null
                visible: active
                sourceComponent: page.extra
            }
            LinkText {
                objectName: "linkButton"
                visible: page.linkLabel !== ""
                Layout.alignment: Qt.AlignLeft
                text: page.linkLabel
                active: !form.busy
                onActivated: if (typeof page.onLink === "function") page.onLink()
            }
            Button {
                id: primary
                objectName: "primaryButton"
                filled: true
                text: form.busy ? "" : page.primaryLabel
                handler: page.editable && !form.busy && page.allValid ? page.primaryPressed : null
                WaveDots {
                    anchors.centerIn: parent
                    visible: form.busy
                    size: 20
                    color: Theme.primary
                }
            }
            Button {
                objectName: "secondaryButton"
                visible: page.secondaryLabel !== ""
                text: page.secondaryLabel
                handler: !form.busy && typeof page.onSecondary === "function" ? page.onSecondary : null
            }
        }
    }
}
