/*
 * Follows a load from waiting to its value or its failure, and what the user then sees: content,
 * an error text with retry, a message or the welcome screen. Some tests feed failing tasks
 * straight into a LoaderState; others build AppLoader or AppLoaderPage from QML and read their
 * properties. Results arrive through the event loop, so the tests wait for a state before checking
 * it. The message bar and the navigator are shared, so a test first puts them into a state that
 * differs from the expected one.
 */
#include "KitFixture.h"

#include "kit/LoaderState.h"
#include "kit/Messenger.h"
#include "kit/Navigator.h"
#include "rpc/JrpcError.h"
#include "support/TestSupport.h"
#include "http/TransportError.h"

#include <QQuickItem>

namespace {

// Gives a task that ends with the given exception. The co_return is never reached, but it makes
// this a coroutine: without it the exception would be thrown at the caller instead of being kept
// in the task.
QCoro::Task<QVariant> failing(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return QVariant();
}

QString text(QQuickItem *item)
{
    // A missing item gives an empty text, so the comparison fails instead of the test crashing.
    return item ? item->property("text").toString() : QString();
}

} // namespace

TEST_F(Kit, LoaderWithoutAValueShowsUnknownErrorAndRetries)
{
    // The load itself succeeds but brings undefined, which the loader must treat as a failure.
    QObject *loader = make(R"(
        AppLoader {
            width: 400; height: 600
            property int retries: 0
            result: SampleResults.later(0, undefined)
            retry: function() { retries += 1 }
            content: Component { Text { text: "loaded" } }
        })");
    ASSERT_NE(loader, nullptr);
    auto *error = find(loader, QStringLiteral("errorWidget"));
    ASSERT_TRUE(test::waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(text(find(error, QStringLiteral("errorText"))), QStringLiteral("未知錯誤"));
    click(find(error, QStringLiteral("retryButton")));
    // Can be read without waiting, since the click has already run its handler.
    EXPECT_EQ(loader->property("retries").toInt(), 1);

    // A value shows the content instead.
    loader->setProperty("result", 7);
    // The new result is a plain number, not a pending one, and must also clear the earlier error.
    ASSERT_TRUE(test::waitUntil([&] { return !error->isVisible(); }));
    EXPECT_EQ(loader->property("value").toInt(), 7);
}

TEST_F(Kit, LoaderTextsByFailure)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        const char *text;
    };
    const Case cases[] = {
        {"transport", std::make_exception_ptr(TransportError(TransportError::Kind::ReceiveTimeout, QStringLiteral("t"))),
         "網路錯誤"},
        {"backend", std::make_exception_ptr(JrpcError(-403)), "服務錯誤"},
        {"internal", std::make_exception_ptr(std::runtime_error("x")), "未知錯誤"},
    };
    for (const auto &c : cases) {
        // Overwrites the text of the case before. Otherwise the network message from "transport"
        // would still stand there when "backend" checks that it is absent.
        Messenger::instance().show(QStringLiteral("-"));
        LoaderState state;
        state.start(failing(c.error));
        ASSERT_TRUE(test::waitUntil([&] { return state.status() == LoaderState::Failed; })) << c.name;
        EXPECT_EQ(state.errorText(), QString::fromUtf8(c.text)) << c.name;
        // Only a network failure also says so in the message bar (a turn later).
        ASSERT_TRUE(test::waitForQueuedWork()) << c.name;
        const bool network = std::string(c.name) == "transport";
        // Compares two truths, so it fails both when the message is missing after a network
        // failure and when it appears after another one.
        EXPECT_EQ(Messenger::instance().text() == QString::fromUtf8(Messenger::kNetworkError), network) << c.name;
    }
}

TEST_F(Kit, LoaderSessionExpiryLogsOut)
{
    // Leaves the welcome screen, where SetUp ends, so that being there later proves the expiry led
    // back to it.
    open(QStringLiteral("/about"));
    ASSERT_EQ(route(), QStringLiteral("/about"));
    LoaderState state;
    state.start(failing(std::make_exception_ptr(JrpcError(-401))));
    ASSERT_TRUE(test::waitUntil([&] { return state.status() == LoaderState::Failed; }));
    EXPECT_EQ(state.errorText(), QStringLiteral("登錄過期"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/welcome"); }));
    // The stack was replaced: with welcome merely pushed on top, the depth would be greater and
    // the user could go back.
    EXPECT_EQ(Navigator::instance().depth(), 1);
    EXPECT_EQ(Messenger::instance().text(), QStringLiteral("登錄已失效"));
}

TEST_F(Kit, OnlyTheLatestLoadIsShown)
{
    QObject *loader = make(R"(
        AppLoader {
            width: 400; height: 600
            result: SampleResults.later(300, "old")
        })");
    ASSERT_NE(loader, nullptr);
    // Set while the first result is still pending, so "old" arrives when it is no longer wanted.
    loader->setProperty("result", QStringLiteral("new"));
    // A result that arrives after the old one would have: over twice its time,
    // as a timer's end may move by a twentieth of its interval.
    QObject *after = make(R"(
        AppLoader {
            width: 400; height: 600
            result: SampleResults.later(700, "after")
        })");
    ASSERT_NE(after, nullptr);
    // With timers off by a twentieth, "old" is due by about 315 ms and "after" not before 665 ms,
    // so "old" has had its chance to overwrite "new".
    ASSERT_TRUE(test::waitUntil([&] { return after->property("value").toString() == QLatin1String("after"); }));
    EXPECT_EQ(loader->property("value").toString(), QStringLiteral("new"));
}

TEST_F(Kit, LoaderPageForceloadArgument)
{
    // Only a real boolean true forces; a string such as "yes" does not, though JavaScript takes it
    // as true.
    const struct {
        const char *arguments;
        const char *forces;
    } cases[] = {
        {"({forceload: true})", "true"},
        {"({forceload: false})", "false"},
        {"({})", "false"},
        {"({forceload: \"yes\"})", "false"},
    };
    for (const auto &c : cases) {
        QObject *page = make(QByteArray("AppLoaderPage { width: 400; height: 600; property var forces: []\n"
                                        "arguments: ") + c.arguments +
                             "\nloader: function(force) { forces.push(force); return 1 } }");
        ASSERT_NE(page, nullptr);
        // The page records the argument of each loader call. Comparing the joined list also proves
        // there was a single call, as a second would read "true,true".
        EXPECT_EQ(page->property("forces").toStringList().join(QLatin1Char(',')), QString::fromUtf8(c.forces))
            << c.arguments;
        // Otherwise the pages would pile up in the window's content item until the end of the
        // test.
        delete page;
    }
}

TEST_F(Kit, RefreshButtonHidesWhileLoadingAlsoAfterAFailure)
{
    // Both outcomes take 150 ms, which leaves time to see the button hidden before the load ends.
    for (const char *loader : {"SampleResults.later(150, 1)", "SampleResults.failure(\"service\", 150)"}) {
        QObject *page = make(QByteArray("AppLoaderPage { width: 400; height: 600; refreshable: true\n"
                                        "loader: function(force) { return ") + loader + " } }");
        ASSERT_NE(page, nullptr);
        auto *refresh = find(page, QStringLiteral("refreshButton"));
        ASSERT_NE(refresh, nullptr);
        EXPECT_FALSE(refresh->isVisible()) << loader;
        ASSERT_TRUE(test::waitUntil([&] { return refresh->isVisible(); })) << loader;
        // A refresh reloads with force and hides the button again.
        click(refresh);
        // Checked without waiting: the button must be gone as soon as the click returns, before
        // the reload can finish.
        EXPECT_FALSE(refresh->isVisible()) << loader;
        ASSERT_TRUE(test::waitUntil([&] { return refresh->isVisible(); })) << loader;
        delete page;
    }
}
