import QtQuick
import QtQuick.Layouts
import Tiro

// One menu entry: icon, label and the "new" dot.
Item {
    id: root
    property url icon
    property string label
    property string link
    property bool isNew: false
    property color color: Theme.onPrimary
    signal tapped()

    implicitWidth: 188
    implicitHeight: 36

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    RowLayout {
        anchors.fill: parent
        spacing: 14
        TintedIcon {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            source: root.icon
            color: root.color
        }
        NewAlert {
            objectName: "menuLabel"
            alert: root.isNew
            Text {
                text: root.label
                color: root.color
                font.pixelSize: Theme.bodyLarge
                font.family: Theme.fontFamily
            }
        }
        Item { Layout.fillWidth: true }
    }
}
