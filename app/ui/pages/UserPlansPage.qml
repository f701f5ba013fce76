import QtQuick
import QtQuick.Layouts
import Tiro

// The user's plans with their data use, and upgrading one.
Item {
    id: page
    objectName: "userPlansPage"
    property string routeName
    property var parameters: ({})
    property var arguments: ({})
    property string pageName

    UserPlansController { id: userPlans }

    AppLoaderPage {
        id: loaderPage
        objectName: "userPlansLoaderPage"
        anchors.fill: parent
        title: "套餐"
        refreshable: true
        arguments: page.arguments
        loader: function(force) { return userPlans.load(force) }

        content: Component {
            ColumnLayout {
                property var value
                spacing: 12
                Item { Layout.preferredHeight: 0 }
                Repeater {
                    model: userPlans.plans
                    UserPlanCard {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        plan: modelData
                        onUpgrade: function(offer) { sheet.open(modelData.type, offer) }
                    }
                }
                EmptyView {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 60
                    visible: userPlans.plans.length === 0
                    subject: "套餐"
                }
                Item { Layout.preferredHeight: 12 }
            }
        }
    }

    UpgradeSheet {
        id: sheet
        objectName: "upgradeSheetLayer"
        anchors.fill: parent
        controller: userPlans
    }
}
