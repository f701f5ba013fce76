import QtQuick
import QtQuick.Controls
import Tiro

// The carousel at the top of the connect screen: the backend's banners and,
// last, the plan panel. Touching it pauses the turning; letting go (or the
// wheel) resumes it after a longer first pause.
Item {
    id: root
    // Room right of the pages for the dots.
    readonly property real dotsRoom: 36
    implicitHeight: (width - dotsRoom) / 2

    ConnectSwiperState {
        id: banners
        objectName: "connectSwiperState"
    }
    SwiperController { id: pager }

    Component.onCompleted: banners.start()

    // A new key builds a new pager, which starts at its first page.
    Repeater {
        model: [banners.pagerKey]
        Swiper {
            objectName: "bannerSwiper"
            width: root.width
            height: root.height
            orientation: Qt.Vertical
            aspectRatio: 2
            spacing: 2
            indicatorOffset: 0
            loop: true
            interval: banners.turnMs
            animationDuration: 500
            controller: pager
            // The plan panel is the last page.
            model: banners.banners.concat([null])
            delegate: Component {
                Item {
                    id: slot
                    property int index
                    // A banner, or null for the plan panel; undefined until the
                    // swiper hands it over.
                    property var modelData: undefined
                    Loader {
                        anchors.fill: parent
                        sourceComponent: slot.modelData === undefined ? null : slot.modelData ? bannerPage : planPanel
                        onLoaded: if (slot.modelData) item.banner = slot.modelData
                    }
                }
            }
        }
    }

    Component {
        id: bannerPage
        Item {
            id: page
            objectName: "bannerPage"
            property var banner: ({})
            readonly property bool linked: !!banner.uri && banner.uri.length > 0

            CachedImage {
                id: picture
                anchors.fill: parent
                address: page.banner.imageUri || ""
                fillMode: Image.PreserveAspectCrop
            }
            RoundedCorners {
                anchors.fill: parent
                radius: 12
                color: Theme.surface
            }
            HoverHandler {
                enabled: page.linked
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                enabled: page.linked
                onTapped: banners.openBanner(page.banner.uri)
            }
        }
    }

    Component {
        id: planPanel
        AbstractButton {
            objectName: "planPanel"
            onClicked: banners.openPlans()
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            background: Rectangle {
                radius: 12
                color: Theme.surfaceContainerLow
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 24
                    DataQuotaWidget { objectName: "dataRing" }
                    DateCounterWidget { objectName: "timeRing" }
                }
            }
        }
    }

    // Over the pages, yet taking nothing from them: the press is only
    // watched and the wheel passed on.
    Item {
        anchors.fill: parent
        PointHandler {
            onActiveChanged: {
                if (active)
                    pager.stopAutoPlay()
                else
                    pager.startAutoPlay(banners.resumeMs)
            }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: (wheel) => {
                pager.startAutoPlay(banners.resumeMs)
                wheel.accepted = false
            }
        }
    }
}
