import QtQuick
import QtQuick.Layouts
import Tiro

// A full-width menu row: icon, label, optional value, and a forward arrow for
// in-application links. A tap opens the address (copying it when it cannot
// be opened), otherwise runs the tap action.
Item {
    id: root
    property url icon
    property string label
    property string value: ""
    property string address: ""
    property var tapAction: null
    property bool alert: false
    // A line-drawing icon takes this colour (transparent: drawn as it is).
    property color iconColor: "transparent"
    readonly property bool isRoute: address !== "" && Links.isRouteUrl(address)

    implicitHeight: 40
    Layout.fillWidth: true

    function activate() {
        if (root.address !== "") {
            const target = root.address
            Links.canOpenUrl(target).then(function(can) {
                if (can) {
                    Links.openUrl(target)
                } else {
                    Clipboard.setText(target)
                    Messenger.show("已複製")
                }
            })
        } else if (typeof root.tapAction === "function") {
            root.tapAction()
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activate()
    }
    RowLayout {
        anchors.fill: parent
        spacing: 0
        Image {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            source: root.iconColor.a > 0 ? TintedImages.address(root.icon, root.iconColor) : root.icon
            sourceSize: Qt.size(48, 48)
            visible: root.icon.toString() !== ""
        }
        Item { Layout.preferredWidth: 12 }
        NewAlert {
            alert: root.alert
            Text {
                text: root.label
                color: Theme.onSurface
                font.pixelSize: Theme.bodyLarge
                font.family: Theme.fontFamily
            }
        }
        Item { Layout.fillWidth: true }
        Text {
            visible: root.value !== ""
            text: root.value
            color: Theme.onSurfaceVariant
            font.pixelSize: Theme.bodyMedium
            font.family: Theme.fontFamily
        }
        ForwardArrow {
            objectName: "forwardArrow"
            visible: root.isRoute
            Layout.leftMargin: 4
        }
    }
}
