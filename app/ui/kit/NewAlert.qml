import QtQuick
import Tiro

// Draws the "new" mark over its child: 3.5 from the top, 38 beyond its right edge.
Item {
    id: root
    property bool alert: false
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }
    Image {
        objectName: "newMark"
        visible: root.alert
        y: 3.5
        x: root.width + 38 - width
        height: 12
        // The picture keeps its proportions at a height of 12.
        width: implicitHeight > 0 ? 12 * implicitWidth / implicitHeight : 0
        source: "qrc:/assets/images/new_node.svg"
        sourceSize.height: 24
        smooth: true
    }
}
