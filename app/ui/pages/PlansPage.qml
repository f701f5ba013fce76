import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The plans on sale, one type at a time, with the comparison of the types
// and the purchase sheet.
Item {
    id: page
    property string routeName
    property var parameters: ({})
    property var arguments: ({})
    property string pageName
    property PlansController plansController
    property CouponsController couponsController
    property bool compareOffered: false

    function showCompare() {
        page.plansController.markCompared()
        compare.open()
    }

    Component.onCompleted: {
        if (page.parameters.level)
            page.plansController.planType = String(page.parameters.level)
    }

    // The comparison opens by itself once, the first time several types show.
    Connections {
        target: page.plansController
        function onPlansChanged() {
            if (page.compareOffered || (page.plansController?.planTypes.length ?? 0) < 2)
                return
            page.compareOffered = true
            if (page.plansController.compareWanted())
                page.showCompare()
        }
    }

    AppPage {
        anchors.fill: parent
        visible: !!page.plansController && page.plansController.reloading
        title: "套餐"
        WaitingIndicator { Layout.alignment: Qt.AlignHCenter }
    }

    AppLoaderPage {
        id: loaderPage
        objectName: "plansLoaderPage"
        anchors.fill: parent
        visible: !page.plansController || !page.plansController.reloading
        title: "套餐"
        refreshable: true
        loader: function(force) { return page.plansController.load(force) }

        IconButton {
            objectName: "compareButton"
            visible: !!page.plansController && page.plansController.plans.length > 0
                     && page.plansController.compareRows().length > 0
            iconSource: "qrc:/assets/images/help.svg"
            onClicked: page.showCompare()
        }

        content: Component {
            ColumnLayout {
                spacing: 12
                implicitHeight: childrenRect.height + 24

                Row {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    visible: (page.plansController?.planTypes.length ?? 0) >= 2
                    Repeater {
                        model: page.plansController.planTypes
                        Rectangle {
                            required property var modelData
                            required property int index
                            readonly property bool selected: page.plansController?.planType === modelData[1]
                            objectName: "typeSegment"
                            width: 68
                            height: 32
                            color: selected ? Theme.secondaryContainer : "transparent"
                            border.width: 1
                            border.color: Theme.outline
                            radius: index === 0 || index === (page.plansController?.planTypes.length ?? 0) - 1 ? 16 : 0
                            Text {
                                anchors.centerIn: parent
                                text: modelData[0]
                                color: selected ? Theme.onSecondaryContainer : Theme.onSurface
                                font.pixelSize: Theme.labelMedium
                                font.family: Theme.fontFamily
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.plansController.planType = modelData[1]
                            }
                        }
                    }
                }
                Repeater {
                    model: page.plansController.plans
                    PlanCard {
                        required property var modelData
                        objectName: "planCard"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        visible: page.plansController?.planType === modelData.typeCode
                        plan: modelData
                        onBuy: function(planId) { sheet.open(planId) }
                    }
                }
            }
        }
    }

    PurchaseSheet {
        id: sheet
        objectName: "purchaseSheetLayer"
        anchors.fill: parent
        controller: page.plansController
    }

    ComparePage {
        id: compare
        objectName: "comparePage"
        width: parent.width
        height: parent.height
        planTypes: page.plansController ? page.plansController.planTypes : []
        rows: page.plansController ? page.plansController.compareRows() : []
    }
}
