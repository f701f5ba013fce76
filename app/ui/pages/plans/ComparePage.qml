import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The plan types side by side: one row per feature, a check or a cross per
// type. Slides in over the plans screen; the close icon hides it.
Rectangle {
    id: root
    // [[name, code], …]
    property var planTypes: []
    // [[feature, LITE flag, PRO flag, PREMIUM flag], …]
    property var rows: []
    readonly property bool opened: visible

    visible: false
    color: Theme.surface
    function open() { root.visible = true; slide.restart() }
    function close() { root.visible = false }

    NumberAnimation on x { id: slide; from: root.width; to: 0; duration: 200; running: false; easing.type: Easing.OutCubic }
    MouseArea { anchors.fill: parent }

    function flagColumn(code) { return code === "5" ? 1 : code === "1" ? 2 : 3 }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 4
            IconButton {
                objectName: "compareClose"
                iconSource: "qrc:/assets/images/close.svg"
                onClicked: root.close()
            }
            Item { Layout.fillWidth: true }
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: table.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: table
                x: 16
                width: parent.width - 32
                spacing: 14
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: "特性"
                        color: Theme.onSurface
                        font.bold: true
                        font.pixelSize: 14
                        font.family: Theme.fontFamily
                    }
                    Repeater {
                        model: root.planTypes
                        Text {
                            required property var modelData
                            Layout.preferredWidth: modelData[1] === "2" ? 70 : 32
                            Layout.rightMargin: 14
                            horizontalAlignment: Text.AlignHCenter
                            text: modelData[0]
                            color: Theme.onSurface
                            font.bold: true
                            font.pixelSize: 14
                            font.family: Theme.fontFamily
                        }
                    }
                }
                Repeater {
                    model: root.rows
                    RowLayout {
                        id: row
                        required property var modelData
                        Layout.fillWidth: true
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData[0] || ""
                            wrapMode: Text.Wrap
                            color: Theme.onSurface
                            font.pixelSize: Theme.bodyMedium
                            font.family: Theme.fontFamily
                        }
                        Repeater {
                            model: root.planTypes
                            Item {
                                required property var modelData
                                readonly property bool has: row.modelData[root.flagColumn(modelData[1])] !== "0"
                                Layout.preferredWidth: modelData[1] === "2" ? 70 : 32
                                Layout.preferredHeight: 20
                                Layout.rightMargin: 14
                                TintedIcon {
                                    anchors.centerIn: parent
                                    width: 20
                                    height: 20
                                    source: parent.has ? "qrc:/assets/images/check.svg" : "qrc:/assets/images/cancel.svg"
                                    color: parent.has ? Theme.primary : Theme.outlineVariant
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
