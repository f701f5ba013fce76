import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The three guide pages: swiped or tapped through, no loop; the last one
// tells the controller to show the buttons.
Item {
    id: root
    property WelcomeController controller
    readonly property alias currentIndex: view.currentIndex
    readonly property var pages: [
        { picture: "qrc:/assets/images/guide_1.svg", caption: "一鍵連線 操作簡單" },
        { picture: "qrc:/assets/images/guide_2.svg", caption: "多平台設備可同時使用" },
        { picture: "qrc:/assets/images/guide_3.svg", caption: "高品質全球加速" }
    ]

    function next() {
        if (view.currentIndex < view.count - 1)
            view.incrementCurrentIndex()
    }

    SwipeView {
        id: view
        objectName: "guidePager"
        anchors.fill: parent
        anchors.bottomMargin: dots.height + 8
        clip: true
        Component.onCompleted: contentItem.highlightMoveDuration = 500
        onCurrentIndexChanged: if (currentIndex === count - 1 && root.controller) root.controller.showButtons()

        Repeater {
            model: root.pages
            Item {
                required property var modelData
                ColumnLayout {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 32, 420)
                    spacing: 24
                    Image {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: Math.min(320, parent.width)
                        Layout.preferredHeight: Layout.preferredWidth * 0.75
                        source: modelData.picture
                        sourceSize: Qt.size(640, 480)
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: modelData.caption
                        color: Theme.onSurface
                        font.pixelSize: Theme.titleLarge
                        font.family: Theme.fontFamily
                    }
                }
                TapHandler { onTapped: root.next() }
            }
        }
    }
    PageIndicator {
        id: dots
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        count: view.count
        currentIndex: view.currentIndex
    }
}
