import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// A reply to the ticket whose conversation is open below.
AppPage {
    id: page

    objectName: "responseTicketPage"
    title: "留言"

    TicketSubmission { id: submission }

    CountedField {
        id: messageField
        objectName: "responseText"
        Layout.fillWidth: true
        hint: "請輸入您的留言信息"
        maxLength: 500
        lines: 5
    }
    SubmitButton {
        Layout.fillWidth: true
        sending: submission.sending
        ready: submission.hasText(messageField.text)
        submit: function() { submission.respond(messageField.text) }
    }
}
