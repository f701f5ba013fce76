import QtQuick
import QtQuick.Layouts
import Tiro

// One ticket in the list: title, time, state and a chevron; a tap opens its
// conversation, which reloads the list through runOnClose when it changed.
Rectangle {
    id: card
    property var ticket: ({})
    property var runOnClose: null

    objectName: "ticketCard"
    implicitHeight: 72
    radius: 10
    color: Theme.surfaceContainerLow

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: Navigator.pushNamed("/support/tickets/detail?id=" + card.ticket.ticketId,
                                       { runOnClose: card.runOnClose })
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: card.ticket.title || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                font.pixelSize: Theme.bodyLarge
                font.bold: true
                font.family: Theme.fontFamily
            }
            Text {
                text: card.ticket.createdAt || ""
                color: Theme.onSurfaceVariant
                font.pixelSize: Theme.bodySmall
                font.family: Theme.fontFamily
            }
        }
        Text {
            objectName: "ticketState"
            text: card.ticket.stateText || ""
            color: card.ticket.state === 2 ? Theme.outline : Theme.primary
            font.pixelSize: Theme.bodyMedium
            font.family: Theme.fontFamily
        }
        ForwardArrow {}
    }
}
