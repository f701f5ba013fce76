import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The user's tickets in four tabs: all of them, then by state.
TabLoaderPage {
    id: page
    property TicketsController ticketsController

    objectName: "ticketPage"
    title: "問題反饋"
    tabs: ["全部", "待回復", "已回復", "已關閉"]
    loader: function(force) { return page.ticketsController.load(force) }
    views: [
        Component { TicketList { tickets: page.ticketsController.tickets; reloadList: page.update } },
        Component { TicketList { tickets: page.ticketsController.pendingTickets; reloadList: page.update } },
        Component { TicketList { tickets: page.ticketsController.repliedTickets; reloadList: page.update } },
        Component { TicketList { tickets: page.ticketsController.closedTickets; reloadList: page.update } }
    ]
    floatingButton: Component {
        RoundButton {
            objectName: "newTicketButton"
            width: 56
            height: 56
            radius: 16
            onClicked: Navigator.pushNamed("/support/tickets/create")
            contentItem: PenIcon { color: Theme.onPrimaryContainer }
            background: Rectangle {
                radius: 16
                color: Theme.primaryContainer
            }
        }
    }

    Component.onDestruction: if (ticketsController) ticketsController.release()
}
