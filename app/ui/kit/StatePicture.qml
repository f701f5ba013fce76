import QtQuick
import Tiro

// The picture of an empty or failed view, 150 wide. Pages make those views
// up front and hide them, so the picture is decoded only while shown, and at
// the size it is drawn: the file itself is twice as large.
Item {
    id: root
    property url file
    implicitWidth: 150
    implicitHeight: picture.implicitWidth > 0 ? implicitWidth * picture.implicitHeight / picture.implicitWidth : implicitWidth

    Image {
        id: picture
        objectName: "statePicture"
        anchors.fill: parent
        source: root.visible ? root.file : ""
        sourceSize.width: root.implicitWidth * Screen.devicePixelRatio
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
