import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// One tab of the ticket list: the cards, or the empty view with a link to
// a new ticket.
Item {
    id: root
    property var tickets: []
    property var reloadList: null

    ListView {
        id: list
        objectName: "ticketList"
        anchors.fill: parent
        clip: true
        spacing: 8
        topMargin: 8
        bottomMargin: 88
        model: root.tickets
        ScrollBar.vertical: ScrollBar {}

        delegate: TicketCard {
            required property var modelData
            x: 16
            width: list.width - 32
            ticket: modelData
            runOnClose: root.reloadList
        }
    }

    Column {
        objectName: "ticketsEmpty"
        visible: list.count === 0
        anchors.centerIn: parent
        spacing: 0
        EmptyView {
            anchors.horizontalCenter: parent.horizontalCenter
            text: " "
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                text: "暫無數據，"
                color: Theme.onSurfaceVariant
                font.pixelSize: 16
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "submitTicketLink"
                text: "提交反饋"
                color: Theme.primary
                font.pixelSize: 16
                font.family: Theme.fontFamily
                font.underline: true
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Navigator.pushNamed("/support/tickets/create")
                }
            }
        }
    }
}
