import QtQuick
import Tiro

// A picture from the network, fetched through the transport's relay (or from
// its own address when the relay yields none) and kept in the image cache.
// An empty box of the given size until the address is chosen.
Item {
    id: root
    property string address
    property int fillMode: Image.PreserveAspectFit
    property int fadeInDuration: 200
    property int fadeOutDuration: 200
    property Component placeholder: null
    property Component errorView: null
    // The decoded size: the box in the screen's pixels, so the picture is
    // drawn one to one and needs no mipmaps. Cached files carry no extension
    // that would make Qt add the screen's pixel ratio itself.
    property size sourceSize: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
    readonly property alias status: source.status
    readonly property alias chosenAddress: source.chosenAddress

    CachedImageSource {
        id: source
        address: root.address
    }
    Loader {
        anchors.fill: parent
        active: source.status === CachedImageSource.Loading && root.placeholder !== null
        sourceComponent: root.placeholder
    }
    Loader {
        anchors.fill: parent
        active: source.status === CachedImageSource.Failed && root.errorView !== null
        sourceComponent: root.errorView
    }
    Image {
        id: picture
        objectName: "cachedPicture"
        anchors.fill: parent
        source: source.source
        fillMode: root.fillMode
        sourceSize: root.sourceSize
        asynchronous: true
        smooth: true
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: picture.opacity < 1 ? root.fadeInDuration : root.fadeOutDuration }
        }
    }
}
