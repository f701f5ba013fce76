import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The pinned 64-high toolbar of a collapsing title bar: leading control (or
// back), the small title once the large one has scrolled away, the actions.
Rectangle {
    id: bar
    property string title
    property real collapse: 0          // 0 expanded … 1 collapsed
    property Component leading: null
    default property alias actions: actionRow.data
    property alias trailing: trailingRow.data
    property bool canGoBack: Navigator.depth > 1
    // Raised once content scrolls under it.
    property bool raised: collapse >= 1
    height: 64
    color: raised ? Theme.surfaceContainer : Theme.surface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 8
        spacing: 4
        Loader {
            active: bar.leading !== null
            visible: active
            sourceComponent: bar.leading
        }
        IconButton {
            visible: bar.leading === null && bar.canGoBack
            iconSource: "qrc:/assets/images/back.svg"
            onClicked: Navigator.back()
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: bar.leading === null && !bar.canGoBack ? 12 : 0
            text: bar.title
            opacity: bar.collapse
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: Theme.titleLarge
        }
        Row {
            id: actionRow
            spacing: 4
        }
        Row {
            id: trailingRow
            spacing: 4
        }
    }
}
