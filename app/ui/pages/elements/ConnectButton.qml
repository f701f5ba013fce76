import QtQuick
import Tiro

// The big round button: the animated graphic for the state, the state's
// label, and the high-speed note while connected through such a node.
Item {
    id: root
    property int connectState: ProxyState.Disconnected
    property bool highSpeed: false
    property var onTap: null

    readonly property bool connected: connectState === ProxyState.Connected
    readonly property var labels: ({
        [ProxyState.Disconnected]: "點擊連線",
        [ProxyState.Connecting]: "正在連線",
        [ProxyState.Connected]: "已連線",
        [ProxyState.Disconnecting]: "正在斷開"
    })

    width: 200
    height: 200

    // The tray shows the connected icon exactly while this button does.
    function reportToTray() {
        if (SystemTray)
            SystemTray.changeConnectColor(root.connected)
    }
    onConnectedChanged: reportToTray()
    Component.onCompleted: reportToTray()

    ButtonGraphic {
        anchors.centerIn: parent
        phase: root.connected ? 2 : (root.connectState === ProxyState.Disconnected ? 0 : 1)
    }

    Column {
        anchors.centerIn: parent
        spacing: 4
        Text {
            objectName: "stateLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.labels[root.connectState] || ""
            color: root.connected ? Theme.primary : Theme.onSurface
            font.pixelSize: Theme.titleMedium
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "highSpeedNote"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.connected && root.highSpeed
            text: "正在消耗高速流量"
            color: Theme.onSurfaceVariant
            font.pixelSize: Theme.bodySmall
            font.family: Theme.fontFamily
        }
    }

    // Only the round area reacts.
    MouseArea {
        anchors.fill: parent
        enabled: root.onTap !== null && root.onTap !== undefined
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: function(mouse) {
            const dx = mouse.x - width / 2
            const dy = mouse.y - height / 2
            if (dx * dx + dy * dy <= (width / 2) * (width / 2))
                root.onTap()
        }
    }
}
