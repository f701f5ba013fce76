import QtQuick
import QtQuick.Layouts
import Tiro

Item {
    id: page
    property string routeName

    StartupFlow {
        id: flow
        Component.onCompleted: flow.start()
    }

    ColumnLayout {
        width: Math.min(450, page.width)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -100
        spacing: 24

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 100
            Layout.preferredHeight: 100
            source: "qrc:/assets/images/logo.png"
            sourceSize: Qt.size(100 * Screen.devicePixelRatio, 100 * Screen.devicePixelRatio)
            smooth: true
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: flow.appName
            color: Theme.onSurface
            font.pixelSize: Theme.displaySmall
            font.family: Theme.fontFamily
        }
    }
}
