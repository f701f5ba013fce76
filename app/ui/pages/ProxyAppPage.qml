import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// Which applications use the proxy. Leaving saves a changed list and
// rebuilds a live connection first.
AppLoaderPage {
    id: page
    property ProxyAppController proxyAppController
    title: "分應用代理"
    loader: function(force) { return page.proxyAppController.load() }

    leading: Component {
        IconButton {
            objectName: "leaveButton"
            iconSource: "qrc:/assets/images/back.svg"
            enabled: !page.proxyAppController.leaving
            onClicked: page.proxyAppController.leave()
        }
    }
    Connections {
        target: page.proxyAppController
        function onCloseRequested() { Navigator.back() }
    }

    content: Component {
        Item {
            implicitHeight: page.proxyAppController.leaving ? 240 : list.implicitHeight + 32
            WaveDots {
                objectName: "leavingIndicator"
                anchors.centerIn: parent
                visible: page.proxyAppController.leaving
                size: 48
                color: Theme.primary
            }
            ColumnLayout {
                id: list
                visible: !page.proxyAppController.leaving
                x: 16
                width: parent.width - 32
                spacing: 0
                AbstractButton {
                    objectName: "allRow"
                    Layout.fillWidth: true
                    implicitHeight: 52
                    onClicked: page.proxyAppController.changeAllFilter()
                    contentItem: RowLayout {
                        spacing: 16
                        CheckBox {
                            focusPolicy: Qt.NoFocus
                            enabled: false
                            tristate: true
                            checkState: !page.proxyAppController.uniformFlag ? Qt.PartiallyChecked
                                        : page.proxyAppController.allFlag ? Qt.Unchecked : Qt.Checked
                        }
                        Text {
                            Layout.fillWidth: true
                            text: page.proxyAppController.allFlag ? "全部選取" : "取消全部選取"
                            color: Theme.onSurface
                            font.pixelSize: Theme.bodyLarge
                            font.family: Theme.fontFamily
                        }
                    }
                }
                Repeater {
                    model: page.proxyAppController.apps
                    CheckDelegate {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        text: modelData.identifier
                        checked: modelData.filtered
                        onToggled: {
                            page.proxyAppController._switchFilter(index)
                            page.proxyAppController._checkFilter()
                        }
                    }
                }
            }
        }
    }
}
