import QtQuick
import Tiro

// A node's picture, or the globe when it has none or it fails to load.
Item {
    id: root
    property string address: ""
    property real globeOpacity: 0.5
    property color globeColor: Theme.onSurface
    readonly property bool showsGlobe: address === "" || picture.status === CachedImageSource.Failed

    CachedImage {
        id: picture
        anchors.fill: parent
        address: root.address
        visible: !root.showsGlobe
    }
    TintedIcon {
        anchors.fill: parent
        visible: root.showsGlobe
        opacity: root.globeOpacity
        source: "qrc:/assets/images/globe.svg"
        color: root.globeColor
    }
}
