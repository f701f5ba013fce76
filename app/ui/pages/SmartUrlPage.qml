import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tiro

// The user's own rules as cards: tap to edit, long press to select and
// delete; the help page explains how rules work.
AppLoaderPage {
    id: page
    property SmartUrlController smartUrlController
    readonly property bool selecting: !!smartUrlController && smartUrlController.selecting
    title: "智能代理自定義規則"
    loader: function(force) { return page.smartUrlController.load() }

    leading: page.selecting ? closeSelection : null
    Component {
        id: closeSelection
        ToolButton {
            objectName: "leaveSelectionButton"
            onClicked: page.smartUrlController.leaveSelection()
            contentItem: TintedIcon {
                implicitWidth: 22
                implicitHeight: 22
                source: "qrc:/assets/images/close.svg"
                color: Theme.onSurface
            }
        }
    }

    ToolButton {
        objectName: page.selecting ? "deleteButton" : "helpButton"
        onClicked: page.selecting ? page.smartUrlController.deleteSelected() : help.open()
        contentItem: TintedIcon {
            implicitWidth: 22
            implicitHeight: 22
            source: page.selecting ? "qrc:/assets/images/delete.svg" : "qrc:/assets/images/help.svg"
            color: Theme.onSurface
        }
    }

    floatingButton: page.selecting ? null : addButton
    Component {
        id: addButton
        RoundButton {
            objectName: "addRuleButton"
            width: 56
            height: 56
            Material.background: Theme.primaryContainer
            onClicked: Navigator.pushNamed("/settings/smart_url/edit")
            contentItem: Item {
                TintedIcon {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    source: "qrc:/assets/images/edit.svg"
                    color: Theme.onPrimaryContainer
                }
            }
        }
    }

    content: Component {
        Item {
            implicitHeight: rules.count > 0 ? column.implicitHeight + 96 : empty.implicitHeight + 160
            EmptyView {
                id: empty
                objectName: "rulesEmpty"
                visible: rules.count === 0
                anchors.horizontalCenter: parent.horizontalCenter
                y: 120
                text: "自定義規則"
            }
            Column {
                id: column
                x: 16
                width: parent.width - 32
                spacing: 8
                Repeater {
                    id: rules
                    model: page.smartUrlController ? page.smartUrlController.rules : []
                    Rectangle {
                        id: card
                        objectName: "ruleCard"
                        required property var modelData
                        required property int index
                        width: column.width
                        height: 56
                        radius: 12
                        color: modelData.selected ? Theme.secondaryContainer : Theme.surfaceContainerLow
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onPressAndHold: if (!page.selecting) page.smartUrlController.startSelection(card.index)
                            onClicked: {
                                if (page.selecting)
                                    page.smartUrlController.toggleSelected(card.index)
                                else
                                    Navigator.pushNamed("/settings/smart_url/edit", { "index": card.index })
                            }
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            spacing: 12
                            TintedIcon {
                                visible: page.selecting
                                Layout.preferredWidth: 20
                                Layout.preferredHeight: 20
                                source: "qrc:/assets/images/check.svg"
                                color: card.modelData.selected ? Theme.primary : Theme.outlineVariant
                            }
                            Text {
                                objectName: "ruleUrl"
                                Layout.fillWidth: true
                                text: card.modelData.url
                                color: Theme.onSurface
                                font.pixelSize: Theme.bodyLarge
                                font.family: Theme.fontFamily
                                elide: Text.ElideMiddle
                            }
                            Text {
                                objectName: "ruleStrategy"
                                text: card.modelData.label
                                color: card.modelData.strategy === 1 ? Theme.primary : Theme.onSurface
                                font.pixelSize: Theme.bodyLarge
                                font.family: Theme.fontFamily
                                font.bold: true
                            }
                        }
                    }
                }
            }
        }
    }

    Popup {
        id: help
        objectName: "ruleHelp"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        padding: 0
        background: Rectangle { color: Theme.surface }
        contentItem: Flickable {
            contentHeight: notes.implicitHeight + 32
            clip: true
            ColumnLayout {
                id: notes
                x: 24
                y: 8
                width: parent.width - 48
                spacing: 16
                ToolButton {
                    objectName: "closeHelpButton"
                    Layout.leftMargin: -16
                    onClicked: help.close()
                    contentItem: TintedIcon {
                        implicitWidth: 22
                        implicitHeight: 22
                        source: "qrc:/assets/images/close.svg"
                        color: Theme.onSurface
                    }
                }
                Text {
                    text: "僅在智能代理模式下生效"
                    color: Theme.onSurface
                    font.pixelSize: Theme.titleLarge
                    font.family: Theme.fontFamily
                    font.bold: true
                }
                Repeater {
                    model: [
                        "<1>想通過代理訪問 https://www.youtube.com/watch?v=123，可新增策略為「代理」的規則，域名填寫 youtube.com",
                        "<2>想直接訪問 https://www.example.com.cn/news，可新增策略為「直連」的規則，域名填寫 example.com.cn",
                        "<3>自定義規則的優先級高於默認規則",
                        "<4>同一個域名同時設置了直連和代理規則時，直連的優先級高於代理",
                        "<5>長按已設置的規則，可以選中並刪除對應的規則"
                    ]
                    Text {
                        required property string modelData
                        Layout.fillWidth: true
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        font.pixelSize: Theme.bodyLarge
                        font.family: Theme.fontFamily
                        lineHeight: 1.3
                    }
                }
            }
        }
    }
}
