import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The view of AppAlertDialog; its buttons call actions.trigger(index).
Popup {
    id: dialog
    property string title
    property string bodyText
    property Component bodyComponent: null
    // A body from a file, created with these properties; it may ask for more
    // width than the standard 400 through its implicit width.
    property url bodySource
    property var bodyProperties: ({})
    property var bodyPadding: null
    property var buttonLabels: []
    property var buttonConfirms: []
    property QtObject actions: null

    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.32) }
    width: Math.min(parent ? parent.width - 48 : 320,
                    Math.max(400, bodySource.toString() !== "" && body.item ? body.item.implicitWidth + leftPadding + rightPadding : 0))
    padding: 24
    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            visible: dialog.title !== ""
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.pixelSize: Theme.headlineSmall
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: body.implicitHeight + (dialog.bodyPadding ? dialog.bodyPadding.top + dialog.bodyPadding.bottom : 0)
            Loader {
                id: body
                x: dialog.bodyPadding ? dialog.bodyPadding.left : 0
                y: dialog.bodyPadding ? dialog.bodyPadding.top : 0
                width: parent.width - (dialog.bodyPadding ? dialog.bodyPadding.left + dialog.bodyPadding.right : 0)
                sourceComponent: dialog.bodyComponent !== null ? dialog.bodyComponent
                               : dialog.bodySource.toString() === "" ? textBody : null
                Component.onCompleted: {
                    if (dialog.bodySource.toString() !== "")
                        setSource(dialog.bodySource, dialog.bodyProperties)
                }
            }
            Component {
                id: textBody
                Label {
                    text: dialog.bodyText
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Theme.bodyMedium
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Repeater {
                model: dialog.buttonLabels
                Button {
                    required property int index
                    required property string modelData
                    objectName: "dialogButton" + index
                    compact: true
                    filled: dialog.buttonConfirms[index] === true
                    text: modelData
                    handler: function() { if (dialog.actions) dialog.actions.trigger(index) }
                }
            }
        }
    }
}
