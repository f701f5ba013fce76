import QtQuick
import QtQuick.Layouts
import Tiro

// A form with a link that sends a verification code (onSecondary) and then
// counts 60 seconds down ("60s" …) before it offers to send again. The code
// fields share one focus handle, which takes the focus after a send.
AppPage {
    id: page
    property list<Item> inputs
    property list<Item> codeInputs
    property var onPrimary: null
    property var onSecondary: null
    property string primaryLabel
    property string sendLabel: "發送驗證碼"
    property string resendLabel: "再次發送"
    property string helpText: ""
    property var leading: []
    property var codes: []
    property bool codeValid: true
    readonly property bool busy: vcode.busy
    readonly property VcodeState vcodeState: vcode

    VcodeState {
        id: vcode
        sendLabel: page.sendLabel
        resendLabel: page.resendLabel
        onFocusCode: codeFocusNode.requestFocus()
    }
    FocusNode { id: codeFocusNode }
    Component { id: controllerType; TextController {} }

    function revalidate() {
        vcode.leadingValid = FormInputs.allValid(page.leading)
        page.codeValid = FormInputs.allValid(page.codes)
    }
    function primaryPressed() {
        const all = page.leading.concat(page.codes)
        let valid = true
        for (const input of all)
            valid = input.validate() && valid
        if (!valid)
            return
        for (const input of all)
            input.save()
        vcode.submit(page.onPrimary)
    }
    function sendPressed() {
        for (const input of page.leading.concat(page.codes))
            input.save()
        vcode.send(page.onSecondary)
    }
    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                   .replace(/ /g, "&nbsp;").replace(/\n/g, "<br>")
    }
    function toList(items) {
        const list = []
        for (let i = 0; i < items.length; ++i)
            list.push(items[i])
        return list
    }

    Component.onCompleted: {
        const make = function() { return controllerType.createObject(page) }
        const leading = FormInputs.prepare(toList(inputs), make, true)
        const codes = FormInputs.prepare(toList(codeInputs), make, true)
        const anyAutoFocus = leading.some(function(input) { return input.autoFocus })
        const all = leading.concat(codes)
        for (let i = 0; i < all.length; ++i) {
            const input = all[i]
            const isCode = i >= leading.length
            input.parent = isCode ? codeFields : leadingFields
            input.Layout.fillWidth = true
            if (!isCode) {
                input.autoFocus = anyAutoFocus ? input.autoFocus : i === 0
                input.enabled = Qt.binding(function() { return !vcode.busy })
            } else {
                input.focusNode = codeFocusNode
            }
            input.textInputAction = i === all.length - 1 ? AppTextInput.Done : AppTextInput.Next
            input.changed.connect(page.revalidate)
            if (input.autoFocus)
                input.field.forceActiveFocus()
        }
        page.leading = leading
        page.codes = codes
        revalidate()
        page.codeValid = true
    }
    Component.onDestruction: {
        for (const input of page.leading.concat(page.codes)) {
            if (input.controller && input.controller.parent === page)
                input.controller.destroy()
        }
    }

    SafeWidget {
        Layout.fillWidth: true
        ColumnLayout {
            objectName: "form"
            width: parent.width
            spacing: 16
            enabled: !vcode.busy
            ColumnLayout {
                id: leadingFields
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 16
            }
            ColumnLayout {
                id: codeFields
                Layout.fillWidth: true
                spacing: 16
            }
            // The help text and the send link run on as one text.
            Text {
                objectName: "sendLink"
                Layout.fillWidth: true
                readonly property color disabledColor: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                text: page.escaped(page.helpText) + '<a href="send"><u>' + page.escaped(vcode.linkText) + '</u></a>'
                linkColor: vcode.linkActive ? "#22795A" : disabledColor
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
                font.family: Theme.fontFamily
                onLinkActivated: if (vcode.linkActive) page.sendPressed()
                HoverHandler {
                    cursorShape: parent.hoveredLink !== "" && vcode.linkActive ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
            Button {
                objectName: "primaryButton"
                filled: true
                text: vcode.busy ? "" : page.primaryLabel
                handler: !vcode.busy && vcode.leadingValid && page.codeValid ? page.primaryPressed : null
                WaveDots {
                    anchors.centerIn: parent
                    visible: vcode.busy
                    size: 20
                    color: Theme.primary
                }
            }
        }
    }
}
