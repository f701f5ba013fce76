import QtQuick
import Tiro

// A paged carousel: `model` (a number or a list) and `delegate` give the
// pages. The page area is min(W, H × aspectRatio) × min(H, W ÷ aspectRatio);
// looping starts at page 10000; dots show the current page when there are
// two pages or more.
Item {
    id: root
    property int orientation: Qt.Horizontal
    property real aspectRatio: 1
    property real spacing: 0
    property real indicatorOffset: 0
    property bool loop: false
    property int interval: 0                // ms; 0: no auto-play
    property int animationDuration: 500
    property var model: 0
    property Component delegate: null
    property SwiperController controller: null
    readonly property int count: typeof model === "number" ? model : (model ? model.length : 0)
    readonly property alias currentIndex: logic.currentIndex
    readonly property alias swiperState: logic

    signal changed(int index)

    readonly property bool horizontal: orientation === Qt.Horizontal
    readonly property real pageWidth: Math.min(width, height > 0 ? height * aspectRatio : width)
    readonly property real pageHeight: Math.min(height > 0 ? height : Infinity, width / aspectRatio)
    implicitHeight: width / aspectRatio

    SwiperState {
        id: logic
        count: root.count
        loop: root.loop
        interval: root.interval
        controller: root.controller
        position: root.horizontal ? (pages.width > 0 ? pages.contentX / pages.width : 0)
                                  : (pages.height > 0 ? pages.contentY / pages.height : 0)
        onIndexShown: (index) => root.changed(index)
        onMoveTo: (page, duration, curve) => root.animateTo(page, duration, curve)
    }

    function animateTo(page, duration, curve) {
        mover.stop()
        mover.property = root.horizontal ? "contentX" : "contentY"
        mover.to = page * (root.horizontal ? pages.width : pages.height)
        mover.duration = duration
        if (curve < 0) {
            mover.easing.type = Easing.BezierSpline
            mover.easing.bezierCurve = [0.25, 0.1, 0.25, 1.0, 1.0, 1.0]
        } else {
            mover.easing.type = curve
        }
        mover.targetPage = page
        mover.start()
    }

    NumberAnimation {
        id: mover
        property int targetPage: 0
        target: pages
        onFinished: {
            pages.currentIndex = targetPage
            logic.settle(targetPage)
        }
    }

    ListView {
        id: pages
        objectName: "swiperPages"
        width: root.pageWidth
        height: root.pageHeight
        clip: true
        orientation: root.horizontal ? ListView.Horizontal : ListView.Vertical
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: root.animationDuration
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 0
        // Pages of no size would all be created at once: wait for a size.
        readonly property bool sized: width > 0 && height > 0
        property bool positioned: false
        model: sized ? logic.pageCount : 0
        delegate: Item {
            id: page
            required property int index
            readonly property int childIndex: logic.childIndex(index)
            width: pages.width
            height: pages.height
            Loader {
                anchors.fill: parent
                anchors.leftMargin: root.horizontal ? root.spacing : 0
                anchors.rightMargin: root.horizontal ? root.spacing : 0
                anchors.topMargin: root.horizontal ? 0 : root.spacing
                anchors.bottomMargin: root.horizontal ? 0 : root.spacing
                sourceComponent: root.delegate
                onLoaded: {
                    if ("index" in item)
                        item.index = page.childIndex
                    if ("modelData" in item && typeof root.model !== "number")
                        item.modelData = root.model[page.childIndex]
                }
            }
        }
        onMovementEnded: logic.settle(currentIndex)
        onCountChanged: {
            if (count > 0 && !positioned) {
                positioned = true
                currentIndex = logic.initialPage
                positionViewAtIndex(logic.initialPage, ListView.Beginning)
                logic.settle(logic.initialPage)
            }
        }
        Component.onCompleted: logic.begin()
    }

    // One dot per page; the current one stronger.
    Grid {
        objectName: "swiperDots"
        visible: logic.showsIndicator
        rows: root.horizontal ? 1 : logic.count
        columns: root.horizontal ? logic.count : 1
        x: root.horizontal ? (pages.width - width) / 2 : pages.width + 20 + root.indicatorOffset - width / 2
        y: root.horizontal ? pages.height + 20 + root.indicatorOffset - height / 2 : (pages.height - height) / 2
        Repeater {
            model: logic.count
            Item {
                required property int index
                width: 16
                height: 16
                Rectangle {
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.primary
                    opacity: index === logic.currentIndex ? 0.8 : 0.2
                }
            }
        }
    }
}
