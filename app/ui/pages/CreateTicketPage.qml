import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// A new ticket: its type, a title and a description.
AppPage {
    id: page
    property int ticketType: 1

    objectName: "createTicketPage"
    title: "新建問題反饋"

    TicketSubmission { id: submission }

    ColumnLayout {
        id: form
        // 450 wide, less in a narrower window.
        Layout.fillWidth: true
        Layout.maximumWidth: 450
        Layout.alignment: Qt.AlignHCenter
        spacing: 8

        Text {
            text: "問題類型："
            color: Theme.onSurface
            font.pixelSize: Theme.bodyLarge
            font.family: Theme.fontFamily
        }
        Row {
            objectName: "ticketTypes"
            Repeater {
                model: [{ label: "線路", type: 1 }, { label: "充值", type: 2 },
                        { label: "賬號", type: 3 }, { label: "其他", type: 0 }]
                AbstractButton {
                    required property var modelData
                    required property int index
                    readonly property bool selected: page.ticketType === modelData.type
                    objectName: "ticketType" + modelData.type
                    width: form.width / 4
                    height: 40
                    onClicked: page.ticketType = modelData.type
                    background: Rectangle {
                        color: parent.selected ? Theme.secondaryContainer : "transparent"
                        border.width: 1
                        border.color: Theme.outline
                    }
                    contentItem: Text {
                        text: modelData.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: parent.selected ? Theme.onSecondaryContainer : Theme.onSurface
                        font.pixelSize: Theme.labelLarge
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
        Text {
            Layout.topMargin: 8
            text: "标题："
            color: Theme.onSurface
            font.pixelSize: Theme.bodyLarge
            font.family: Theme.fontFamily
        }
        CountedField {
            id: titleField
            objectName: "ticketTitle"
            Layout.fillWidth: true
            hint: "請輸入問題標題"
            maxLength: 32
        }
        Text {
            text: "問題描述："
            color: Theme.onSurface
            font.pixelSize: Theme.bodyLarge
            font.family: Theme.fontFamily
        }
        CountedField {
            id: descriptionField
            objectName: "ticketDescription"
            Layout.fillWidth: true
            hint: "請詳細描述您的問題"
            maxLength: 500
            lines: 5
        }
        SubmitButton {
            Layout.fillWidth: true
            sending: submission.sending
            ready: submission.hasText(titleField.text) && submission.hasText(descriptionField.text)
            submit: function() { submission.create(page.ticketType, titleField.text, descriptionField.text) }
        }
    }
}
