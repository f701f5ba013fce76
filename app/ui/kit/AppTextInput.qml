import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tiro

// A labelled, outlined text field. A validator (text → message or nothing)
// marks the field invalid and shows its message under it; an obscure field
// hides its text behind a show/hide icon that never takes the focus.
Item {
    id: root
    enum InputAction { Next, Done }

    readonly property bool isTextInput: true
    property string label
    property string hint
    property var initialValue          // a text, or undefined for none
    property int maxLength: -1         // -1: no limit
    property bool obscure: false
    property bool autoFocus: false
    property int textInputAction: AppTextInput.Next
    property TextController controller: null
    property var validator: null
    property FocusNode focusNode: null
    // Whether the hidden text is being shown.
    property bool showText: false
    property string errorText: ""
    readonly property alias field: field
    readonly property string text: field.text

    signal changed(string text)
    signal saved(string text)
    // The action key was pressed.
    signal submitted()

    implicitWidth: 320
    implicitHeight: field.implicitHeight + (errorText !== "" ? error.implicitHeight + 4 : 0)

    // The validator's verdict on the current text; shows or clears the message.
    function validate() {
        errorText = root.messageFor(field.text)
        return errorText === ""
    }
    function messageFor(text) {
        if (typeof root.validator !== "function")
            return ""
        const message = root.validator(text)
        return message === undefined || message === null ? "" : String(message)
    }
    function save() { root.saved(field.text) }

    // A new input with every parameter of this one, except: controller from
    // the argument; autoFocus, enabled and textInputAction from `options`
    // where given; focusNode only from `options`.
    function copyWith(controller, options) {
        const o = options || {}
        const component = Qt.createComponent(Qt.resolvedUrl("AppTextInput.qml"))
        const copy = component.createObject(null, {
            label: root.label,
            hint: root.hint,
            initialValue: root.initialValue,
            maxLength: root.maxLength,
            obscure: root.obscure,
            autoFocus: o.autoFocus !== undefined ? o.autoFocus : root.autoFocus,
            enabled: o.enabled !== undefined ? o.enabled : root.enabled,
            textInputAction: o.textInputAction !== undefined ? o.textInputAction : root.textInputAction,
            controller: controller,
            validator: root.validator,
            focusNode: o.focusNode !== undefined ? o.focusNode : null
        })
        copy.changed.connect(root.changed)
        copy.saved.connect(root.saved)
        return copy
    }

    Component.onCompleted: {
        if (controller !== null && initialValue !== undefined)
            controller.text = initialValue
        field.text = controller !== null ? controller.text : (initialValue !== undefined ? initialValue : "")
        if (autoFocus)
            field.forceActiveFocus()
    }

    Connections {
        target: root.controller
        function onTextChanged() {
            if (root.controller.text !== field.text)
                field.text = root.controller.text
        }
    }
    Connections {
        target: root.focusNode
        function onFocusRequested() { field.forceActiveFocus() }
    }

    TextField {
        id: field
        objectName: "textField"
        width: root.width
        enabled: root.enabled
        readonly property bool floating: activeFocus || text !== ""
        echoMode: root.obscure && !root.showText ? TextInput.Password : TextInput.Normal
        inputMethodHints: root.obscure ? Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                       : Qt.ImhNone
        maximumLength: root.maxLength > 0 ? root.maxLength : 32767
        font.pixelSize: Theme.bodyLarge
        font.family: Theme.fontFamily
        color: enabled ? Theme.onSurface : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
        leftPadding: 16
        rightPadding: root.obscure ? 48 : 16
        topPadding: 16
        bottomPadding: 16
        onTextChanged: {
            if (root.controller !== null && root.controller.text !== text)
                root.controller.text = text
            if (root.errorText !== "")
                root.validate()
            root.changed(text)
        }
        onAccepted: root.submitted()

        background: Rectangle {
            implicitHeight: 56
            radius: 4
            color: "transparent"
            border.width: field.activeFocus ? 2 : 1
            border.color: root.errorText !== "" ? Theme.error
                        : field.activeFocus ? Theme.primary
                        : field.enabled ? Theme.outline
                        : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
        }
        // The label: inside the empty field, on its border once there is text or focus.
        Rectangle {
            visible: root.label !== ""
            x: 12
            y: field.floating ? -height / 2 : (field.height - height) / 2
            width: labelText.implicitWidth + 8
            height: labelText.implicitHeight
            color: field.floating ? Theme.surface : "transparent"
            Text {
                id: labelText
                x: 4
                text: root.label
                color: root.errorText !== "" ? Theme.error : field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
                font.pixelSize: field.floating ? Theme.bodySmall : Theme.bodyLarge
                font.family: Theme.fontFamily
            }
        }
        Text {
            visible: field.text === "" && root.hint !== "" && field.activeFocus
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: root.hint
            color: Theme.onSurfaceVariant
            font: field.font
        }

        ToolButton {
            id: eye
            objectName: "showHideButton"
            visible: root.obscure
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            onClicked: root.showText = !root.showText
            contentItem: EyeIcon {
                struck: !root.showText
                color: Theme.onSurfaceVariant
            }
        }
    }
    Text {
        id: error
        objectName: "errorText"
        visible: root.errorText !== ""
        anchors.top: field.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.leftMargin: 16
        text: root.errorText
        color: Theme.error
        font.pixelSize: Theme.bodySmall
        font.family: Theme.fontFamily
    }
}
