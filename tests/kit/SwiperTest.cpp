/*
 * Checks which page a swiper goes to and when it plays by itself. The SwiperRules tests need no
 * window: they act as the view, calling settle when a page has come to rest and tick when the
 * timer fires, and read the answer from the moveTo signal and timerPeriod. A controller's calls
 * reach the state it is attached to, which then emits moveTo with the target page. The last test
 * runs a real Swiper in the application's window and drags it with the mouse.
 */
#include "KitFixture.h"

#include "kit/SwiperController.h"
#include "kit/SwiperState.h"
#include "support/TestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

TEST(SwiperRules, PagesMapToChildren)
{
    SwiperState looping;
    looping.setCount(3);
    looping.setLoop(true);
    // Starting far from page 0 leaves pages in front of the first child to swipe back to.
    EXPECT_EQ(looping.initialPage(), 10000);
    // The child is the distance from page 10000, wrapped into 0 to 2: 9999 is −1 and gives 2, 9997
    // is −3 and gives 0. The page's own remainder would be wrong, since 10000 % 3 is 1.
    const std::pair<int, int> pages[] = {{10000, 0}, {10001, 1}, {10003, 0}, {9999, 2}, {9998, 1}, {9997, 0}};
    for (const auto &[page, child] : pages)
        EXPECT_EQ(looping.childIndex(page), child) << page;

    SwiperState single;
    single.setCount(1);
    single.setLoop(true);
    // Looping was asked for, but a single child overrides it, so paging falls back to one page
    // numbered 0.
    EXPECT_FALSE(single.shouldLoop());
    EXPECT_FALSE(single.showsIndicator());
    EXPECT_EQ(single.initialPage(), 0);
    EXPECT_EQ(single.pageCount(), 1);
    // An interval is set and begin called, so that the zero period below can only come from there
    // being one child.
    single.setInterval(1000);
    single.begin();
    // One child never auto-plays.
    EXPECT_EQ(single.timerPeriod(), 0);
}

TEST(SwiperRules, NonLoopingLastPageIgnoresGotoNext)
{
    SwiperController controller;
    SwiperState state;
    state.setCount(3);
    state.setController(&controller);
    state.begin();
    // Attached after begin, so only moves asked for from here on are counted.
    QSignalSpy moves(&state, &SwiperState::moveTo);
    state.settle(1);
    controller.gotoNext();
    ASSERT_EQ(moves.size(), 1);
    // takeFirst also empties the spy, which the isEmpty check at the end relies on.
    EXPECT_EQ(moves.takeFirst().at(0).toInt(), 2);
    // Page 2 is the last of three, so without looping there is nowhere further to go.
    state.settle(2);
    controller.gotoNext();
    EXPECT_TRUE(moves.isEmpty());
}

TEST(SwiperRules, AFirstPeriodLastsOneTick)
{
    SwiperController controller;
    SwiperState state;
    state.setCount(2);
    state.setLoop(true);
    state.setInterval(10000);
    state.setController(&controller);
    state.begin();
    EXPECT_EQ(state.timerPeriod(), 10000);
    controller.startAutoPlay(25000);
    // The given period replaces the interval of 10000 for the first step only; after the tick the
    // interval applies again.
    EXPECT_EQ(state.timerPeriod(), 25000);
    QSignalSpy moves(&state, &SwiperState::moveTo);
    // Called by hand in place of the timer, so the test needn't wait 25 seconds.
    state.tick();
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves.takeFirst().at(0).toInt(), 10001);
    EXPECT_EQ(state.timerPeriod(), 10000);
    // A step by the user starts the period afresh.
    controller.startAutoPlay(25000);
    controller.gotoNext();
    // The pending 25000 is dropped: a step through the controller counts like a tick and returns
    // to the normal interval.
    EXPECT_EQ(state.timerPeriod(), 10000);
    controller.stopAutoPlay();
    EXPECT_EQ(state.timerPeriod(), 0);
}

TEST(SwiperRules, ControllerIsInertOnceTheSwiperIsGone)
{
    SwiperController controller;
    {
        SwiperState gone;
        gone.setCount(2);
        gone.setController(&controller);
        gone.begin();
        QSignalSpy goneMoves(&gone, &SwiperState::moveTo);
        controller.gotoNext();
        // Proves the controller did drive this swiper; otherwise the silence after its end would
        // show nothing.
        ASSERT_EQ(goneMoves.size(), 1);
    }
    // Nothing left to drive: the calls go nowhere (and must not reach the
    // swiper that was destroyed).
    controller.gotoNext();
    controller.startAutoPlay(100);
    controller.stopAutoPlay();

    // The controller serves the swiper that took it last: one it replaced
    // going away leaves it attached.
    SwiperState current;
    current.setCount(3);
    current.setLoop(true);
    current.begin();
    QSignalSpy moves(&current, &SwiperState::moveTo);
    {
        SwiperState replaced;
        replaced.setCount(2);
        replaced.begin();
        replaced.setController(&controller);
        // Takes the controller over while the other swiper still holds it. That one is destroyed
        // at the end of the block, and its going must not detach the new holder.
        current.setController(&controller);
    }
    controller.gotoNext();
    ASSERT_EQ(moves.size(), 1);
    // Page 10001: the step came from the swiper that is still there.
    EXPECT_EQ(moves.takeFirst().at(0).toInt(), current.initialPage() + 1);
    controller.startAutoPlay(100);
    EXPECT_EQ(current.timerPeriod(), 100);
}

TEST_F(Kit, SwiperLoopsBackwardsAndShowsDotsOnlyForSeveralChildren)
{
    QObject *swiper = make(R"(
        Swiper {
            width: 300; height: 150
            aspectRatio: 2
            loop: true
            model: ["a", "b"]
            delegate: Rectangle { property int index; color: index === 0 ? "red" : "blue" }
        })");
    ASSERT_NE(swiper, nullptr);
    // Its pages exist once it has a size and is positioned on the first.
    auto *pages = find(swiper, QStringLiteral("swiperPages"));
    ASSERT_NE(pages, nullptr);
    // Waiting matters, as the drag below needs an existing page to grab.
    ASSERT_TRUE(test::waitUntil([&] { return pages->property("count").toInt() > 0; }));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
    auto *dots = find(swiper, QStringLiteral("swiperDots"));
    ASSERT_NE(dots, nullptr);
    EXPECT_TRUE(dots->isVisible());
    EXPECT_EQ(swiper->property("currentIndex").toInt(), 0);

    // A swipe backwards from the first page.
    const QPoint from = pages->mapToScene(QPointF(40, 75)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from);
    // Moves in 24 steps of 10 pixels with short pauses, so that it is taken as a drag and not as
    // one jump.
    for (int dx = 10; dx <= 240; dx += 10)
        QTest::mouseMove(window(), from + QPoint(dx, 0), 10);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, from + QPoint(240, 0), 10);
    // One page back from the first is 9999, which wraps to the last of the two children, index 1.
    ASSERT_TRUE(test::waitUntil([&] { return swiper->property("currentIndex").toInt() == 1; }, 3000));

    // Looping and a short interval are both on, so only the single child can be what hides the
    // dots and stops the playing.
    QObject *single = make(R"(
        Swiper { width: 300; height: 150; aspectRatio: 2; loop: true; interval: 100; model: 1
                 delegate: Rectangle { color: "red" } })");
    ASSERT_NE(single, nullptr);
    auto *singlePages = find(single, QStringLiteral("swiperPages"));
    ASSERT_NE(singlePages, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return singlePages->property("count").toInt() > 0; }));
    EXPECT_FALSE(find(single, QStringLiteral("swiperDots"))->isVisible());
    EXPECT_EQ(single->property("currentIndex").toInt(), 0);
    // One child never plays: no timer that could move it.
    auto *singleState = single->property("swiperState").value<SwiperState *>();
    ASSERT_NE(singleState, nullptr);
    // Asking for the period is a firmer check than watching for a while that nothing moves.
    EXPECT_EQ(singleState->timerPeriod(), 0);
}
