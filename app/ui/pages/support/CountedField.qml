import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// An outlined text field of one or several lines with a hint, a length
// limit and the counter under it ("12/500").
ColumnLayout {
    id: root
    property string hint
    property int maxLength: 32
    property int lines: 1
    readonly property string text: root.lines > 1 ? area.text : line.text

    spacing: 4

    TextField {
        id: line
        objectName: "textField"
        visible: root.lines === 1
        Layout.fillWidth: true
        maximumLength: root.maxLength
        placeholderText: root.hint
        placeholderTextColor: Theme.onSurfaceVariant
        color: Theme.onSurface
        font.pixelSize: Theme.bodyLarge
        font.family: Theme.fontFamily
        leftPadding: 16
        rightPadding: 16
        background: Rectangle {
            implicitHeight: 56
            radius: 4
            color: "transparent"
            border.width: line.activeFocus ? 2 : 1
            border.color: line.activeFocus ? Theme.primary : Theme.outline
        }
    }
    ScrollView {
        visible: root.lines > 1
        Layout.fillWidth: true
        Layout.preferredHeight: root.lines * 22 + 32
        TextArea {
            id: area
            objectName: "textArea"
            wrapMode: TextEdit.Wrap
            placeholderText: root.hint
            placeholderTextColor: Theme.onSurfaceVariant
            color: Theme.onSurface
            font.pixelSize: Theme.bodyLarge
            font.family: Theme.fontFamily
            leftPadding: 16
            rightPadding: 16
            topPadding: 16
            bottomPadding: 16
            // TextArea has no length limit of its own.
            onTextChanged: if (length > root.maxLength) remove(root.maxLength, length)
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: area.activeFocus ? 2 : 1
                border.color: area.activeFocus ? Theme.primary : Theme.outline
            }
        }
    }
    Text {
        objectName: "counter"
        Layout.alignment: Qt.AlignRight
        text: root.text.length + "/" + root.maxLength
        color: Theme.onSurfaceVariant
        font.pixelSize: Theme.bodySmall
        font.family: Theme.fontFamily
    }
}
