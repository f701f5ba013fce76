import QtQuick
import Tiro

// The round connect-button graphic for the home screen's phase: 0 idle,
// 1 busy (the spinner shows), 2 connected (primary border).
Item {
    id: root
    property int phase: 0
    default property alias content: holder.data
    width: 184
    height: 184

    ConnectButtonBackground {
        anchors.centerIn: parent
        borderColor: root.phase === 2 ? Theme.primary : Theme.onPrimary
    }
    DualCircularProgressIndicator {
        id: spinner
        objectName: "connectSpinner"
        anchors.centerIn: parent
        size: 92
        color: Theme.primary
        opacity: root.phase === 1 ? 1 : 0
        running: root.phase === 1 || opacity > 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 500 } }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
