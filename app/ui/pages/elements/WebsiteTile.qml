import QtQuick
import Tiro

// One website shortcut: the site's picture and name; a tap opens the site,
// offering to connect or to change the node first.
Item {
    id: tile
    objectName: "websiteTile"
    required property int index
    required property var modelData
    implicitWidth: 72
    implicitHeight: column.implicitHeight + 16

    WebsiteOpener {
        id: opener
        index: tile.index
    }

    Component {
        id: webIcon
        Item {
            TintedIcon {
                anchors.centerIn: parent
                width: 40
                height: 40
                source: "qrc:/assets/images/globe.svg"
                color: Theme.onSurfaceVariant
            }
        }
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 6
        CachedImage {
            objectName: "sitePicture"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            address: tile.modelData.imageUri || ""
            placeholder: webIcon
            errorView: webIcon
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, tile.width)
            elide: Text.ElideRight
            text: tile.modelData.name || ""
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySmall
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: opener.jump() }
}
