import QtQuick

// Centres its child and keeps it at most 450 wide.
Item {
    id: root
    default property alias content: holder.data
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: Math.min(450, root.width)
        height: childrenRect.height
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
