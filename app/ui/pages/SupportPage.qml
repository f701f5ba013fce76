import QtQuick
import QtQuick.Layouts
import Tiro

// The support menu: questions, the contact channels the backend (or the
// last stored answer) names, tickets and the network test.
AppLoaderPage {
    id: page
    property SupportController supportController

    title: "支援服務"
    loader: function(force) { return page.supportController.load(force) }
    content: Component {
        ColumnLayout {
            property var value
            spacing: 4
            readonly property SupportController c: page.supportController

            Item { Layout.preferredHeight: 8 }
            AppMenuItem {
                objectName: "supportQuestions"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                icon: "qrc:/assets/images/support_questions.svg"
                iconColor: Theme.onSurfaceVariant
                label: "常見問題"
                address: "tiro:///support/qa"
            }
            AppMenuItem {
                objectName: "supportOfficial"
                visible: c.officialUrl !== ""
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                icon: "qrc:/assets/images/globe.svg"
                iconColor: Theme.onSurfaceVariant
                label: "官方網站"
                address: c.officialUrl
            }
            AppMenuItem {
                objectName: "supportGroup"
                visible: c.groupUrl !== ""
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                icon: "qrc:/assets/images/support_group.svg"
                iconColor: Theme.onSurfaceVariant
                label: "官方群組"
                address: c.groupUrl
            }
            AppMenuItem {
                objectName: "supportEmail"
                visible: c.email !== ""
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                icon: "qrc:/assets/images/support_mail.svg"
                iconColor: Theme.onSurfaceVariant
                label: "郵件聯繫"
                value: c.email
                address: "mailto:" + c.email
            }
            AppMenuItem {
                objectName: "supportOnline"
                visible: c.onlineEnabled
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                icon: "qrc:/assets/images/support_online.svg"
                iconColor: Theme.onSurfaceVariant
                label: "在線客服"
                tapAction: function() { c.openOnline() }
            }
            AppMenuItem {
                objectName: "supportTickets"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                icon: "qrc:/assets/images/support_tickets.svg"
                iconColor: Theme.onSurfaceVariant
                label: "問題反饋"
                address: "tiro:///support/tickets"
            }
            AppMenuItem {
                objectName: "supportNetworkTest"
                visible: c.networkTestShown
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                icon: "qrc:/assets/images/support_network.svg"
                iconColor: Theme.onSurfaceVariant
                label: "網路檢測"
                address: "tiro:///network_test"
            }
        }
    }
}
