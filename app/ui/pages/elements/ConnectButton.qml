import QtQuick
import Tiro

// The big round button: the animated graphic for the state, the state's
// label, and the high-speed note while connected through such a node.
Item {
    id: root
    property int connectState: 0
    property bool highSpeed: false
    property var onTap: null

    readonly property var labels: ["點擊連線", "正在連線", "已連線", "正在斷開"]

    width: 200
    height: 200

    // The tray shows the connected icon exactly while this button does.
    function reportToTray() {
        if (SystemTray)
            SystemTray.changeConnectColor(connectState === 2)
    }
    onConnectStateChanged: reportToTray()
    Component.onCompleted: reportToTray()

    ButtonGraphic {
        anchors.centerIn: parent
        phase: root.connectState === 2 ? 2 : (root.connectState === 0 ? 0 : 1)
    }

    Column {
        anchors.centerIn: parent
        spacing: 4
        Text {
            objectName: "stateLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.labels[Math.max(0, Math.min(3, root.connectState))]
            color: root.connectState === 2 ? Theme.primary : Theme.onSurface
            font.pixelSize: Theme.titleMedium
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "highSpeedNote"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.connectState === 2 && root.highSpeed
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
