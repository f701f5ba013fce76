import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// A scrolling page whose title bar stays pinned; actions sit in the title bar.
Page {
    id: page
    property string routeName
    property var parameters: ({})
    property var arguments: ({})
    property alias actions: actionRow.data
    default property alias body: column.data
    property bool canGoBack: Navigator.depth > 1
    // Replaces the plain "back" of the title bar (a page that must finish
    // something before it goes).
    property var backHandler: null

    background: Rectangle { color: Theme.surface }

    header: Rectangle {
        height: 64
        color: Theme.surface
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            spacing: 4
            IconButton {
                visible: page.canGoBack
                iconSource: "qrc:/assets/images/back.svg"
                onClicked: page.backHandler ? page.backHandler() : Navigator.back()
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: page.canGoBack ? 0 : 12
                text: page.title
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: Theme.titleLarge
            }
            Row {
                id: actionRow
                spacing: 4
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            width: flick.width - 32
            spacing: 12
        }
    }
}
