import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// One ticket's conversation, with reply and (while open) close.
AppLoaderPage {
    id: page
    property TicketController ticketController

    objectName: "ticketDetailPage"
    title: "問題詳情"
    loader: function(force) { return page.ticketController.loadTicket(force) }

    ToolButton {
        objectName: "replyButton"
        onClicked: Navigator.pushNamed("/support/tickets/detail/response?id=" + page.ticketController.id)
        contentItem: BubbleIcon { color: Theme.onSurfaceVariant }
    }
    ToolButton {
        objectName: "closeTicketButton"
        visible: page.ticketController && page.ticketController.closable
        onClicked: page.ticketController.askClose()
        contentItem: BubbleIcon { color: Theme.onSurfaceVariant; struck: true }
    }

    content: Component {
        ColumnLayout {
            property var value
            readonly property var ticket: page.ticketController.ticket
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                Rectangle {
                    objectName: "ticketBadge"
                    property string text: ticket.stateText
                    implicitWidth: 54
                    implicitHeight: 24
                    radius: 10
                    color: ticket.state === 2 ? Theme.outline : Theme.primary
                    Text {
                        anchors.centerIn: parent
                        text: parent.text
                        color: "white"
                        font.pixelSize: Theme.bodySmall
                        font.family: Theme.fontFamily
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: ticket.createdAt
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Theme.bodySmall
                    font.family: Theme.fontFamily
                }
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: ticket.title
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: 16
                font.bold: true
                font.family: Theme.fontFamily
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: ticket.content
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: Theme.bodyMedium
                font.family: Theme.fontFamily
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: 1
                color: Theme.outlineVariant
            }
            Repeater {
                model: ticket.responses
                Rectangle {
                    required property var modelData
                    objectName: "ticketResponse"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    implicitHeight: responseColumn.implicitHeight + 24
                    radius: 10
                    color: modelData.fromSupport ? Theme.primaryContainer : Theme.secondaryContainer
                    ColumnLayout {
                        id: responseColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 12
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                text: modelData.fromSupport ? "客服" : "我"
                                color: modelData.fromSupport ? Theme.onPrimaryContainer : Theme.onSecondaryContainer
                                font.pixelSize: Theme.bodyMedium
                                font.bold: true
                                font.family: Theme.fontFamily
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                text: modelData.createdAt
                                color: modelData.fromSupport ? Theme.onPrimaryContainer : Theme.onSecondaryContainer
                                opacity: 0.8
                                font.pixelSize: Theme.bodySmall
                                font.family: Theme.fontFamily
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: modelData.content
                            wrapMode: Text.Wrap
                            color: modelData.fromSupport ? Theme.onPrimaryContainer : Theme.onSecondaryContainer
                            font.pixelSize: Theme.bodyMedium
                            font.family: Theme.fontFamily
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }

    Component.onDestruction: if (ticketController) ticketController.release()
}
