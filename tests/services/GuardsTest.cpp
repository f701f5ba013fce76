// The request and session guards: what a failure looks like to the user and
// what a session expiry undoes.
#include "RecordingPresenter.h"
#include "ServiceFixture.h"

#include "services/NodeService.h"
#include "settings/SettingKeys.h"
#include "services/UserService.h"
#include "rpc/Guards.h"
#include "models/JsonRead.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Exercises the guards that wrap a coroutine action and turn its exceptions into an empty result,
// a message or a logout. failingWith and answering build such actions, and the fixture prepares a
// session, a stored plan and a chosen node, so that a logout has something to undo. A
// RecordingPresenter log stands for the screen, and the logout step set in SetUp notes when the
// screens' turn comes. A logout goes on after the guard has returned, so tests wait for the log
// before they check its effects.
std::function<QCoro::Task<int>()> failingWith(std::function<void()> raise)
{
    // The co_return makes this lambda a coroutine, so what raise throws is kept in the task and
    // comes out when the guard awaits it, not when the guard calls the action.
    return [raise]() -> QCoro::Task<int> {
        raise();
        co_return 0;
    };
}

std::function<QCoro::Task<int>()> answering(int value)
{
    return [value]() -> QCoro::Task<int> { co_return value; };
}

class Guards : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = &ensureSettingsAndSession();
        log = &RecordingPresenter::install();
        test::await(SessionService::instance().setToken(QStringLiteral("token-1"), 7));
        // Stored after the token is set because the plan is kept for a user, here the user with id
        // 7.
        test::await(settings->setUserString(QLatin1String(SettingKeys::kCurrentPlan), QStringLiteral("1|30|100|0|3|null|null|0")));
        auto &registry = ServiceRegistry::instance();
        // The registry outlives a single test, so services put there by an earlier test are used
        // again. The node is chosen anew below for the same reason: a logout in an earlier test
        // has cleared it.
        if (!registry.find<NodeService>()) {
            registry.put(UserService::init());
            registry.put(NodeService::init());
        }
        Node chosen;
        chosen.id = 9;
        chosen.name = QStringLiteral("東京");
        chosen.region = QStringLiteral("JP");
        test::await(NodeService::instance().setCurrent(chosen));
        removed.clear();
        // The step holds a pointer to this fixture, and every test gets a fixture of its own, so
        // it has to be set again in each SetUp. The lambda is no coroutine itself: it passes the
        // list to recordScreens as an argument, which the coroutine keeps in its own frame.
        api::setLogoutStep(api::LogoutStep::Screens, [this] { return recordScreens(&removed); });
    }

    // The screens' step, which must come after the node is forgotten.
    static QCoro::Task<void> recordScreens(QStringList *log)
    {
        // The smart line is current when no node is chosen, so isSmartLine() tells whether the
        // node was already forgotten when this step ran.
        log->append(NodeService::instance().isSmartLine() ? QStringLiteral("screens after node")
                                                          : QStringLiteral("screens before node"));
        co_return;
    }

    // Ends the session through the guard and waits until the logout reaches
    // the screen. A logout started earlier would have reached it first: so
    // this one must be the only one the screen heard of.
    void expectOnlyTheNextLogoutReachesTheScreen()
    {
        // Needs a live session and an empty log: both lists are compared whole below, so an entry
        // left by the caller would look like a second logout.
        const auto expired = test::await(api::sessionGuard<int>(failingWith([] { throw JrpcError(-401); })));
        EXPECT_FALSE(expired.has_value());
        ASSERT_TRUE(test::waitUntil([&] { return !log->replaced.isEmpty(); }));
        EXPECT_EQ(log->replaced, QStringList{QStringLiteral("/welcome")}) << "an earlier failure logged out";
        EXPECT_EQ(log->messages, QStringList{QString::fromUtf8(api::kSessionExpiredText)});
    }

    // Neither pointer is owned; both are taken from references in SetUp.
    SettingService *settings = nullptr;
    RecordingPresenter::Log *log = nullptr;
    QStringList removed;
};

} // namespace

TEST_F(Guards, SessionExpiryLogsOutAndReturnsToWelcome)
{
    // The error carries the text "expired", yet the message checked below is the app's own: the
    // backend's wording does not reach the user.
    const auto result = test::await(api::sessionGuard<int>(failingWith([] { throw JrpcError(-401, QStringLiteral("expired")); })));
    EXPECT_FALSE(result.has_value());

    ASSERT_TRUE(test::waitUntil([&] { return !log->replaced.isEmpty(); }));
    EXPECT_EQ(log->replaced, QStringList{QStringLiteral("/welcome")});
    // The text is written out here, whereas the fixture's helper compares with the constant, so a
    // changed constant fails in this test.
    EXPECT_EQ(log->messages, QStringList{QStringLiteral("登錄已失效")});
    // The token goes, the user id stays, the stored plan of that user goes.
    EXPECT_EQ(SessionService::instance().token(), QString());
    EXPECT_EQ(SessionService::instance().id(), 7);
    EXPECT_FALSE(settings->getUserString(QLatin1String(SettingKeys::kCurrentPlan)).has_value());
    EXPECT_TRUE(NodeService::instance().isSmartLine()) << "the chosen node goes";
    // The screens' controllers go last.
    EXPECT_EQ(removed, QStringList{QStringLiteral("screens after node")});
}

TEST_F(Guards, SessionGuardPassesOtherFailuresAndValuesThrough)
{
    EXPECT_EQ(test::await(api::sessionGuard<int>(answering(5))), std::optional<int>(5));
    // A try block and not EXPECT_THROW, because the code has to come through unchanged as well as
    // the type.
    try {
        test::await(api::sessionGuard<int>(failingWith([] { throw JrpcError(-403); })));
        FAIL() << "-403 was swallowed";
    } catch (const JrpcError &error) {
        EXPECT_EQ(error.code(), -403);
    }
    EXPECT_THROW(test::await(api::sessionGuard<int>(failingWith([] {
                     throw TransportError(TransportError::Kind::ConnectTimeout, QStringLiteral("slow"));
                 }))),
                 TransportError);
    // A failure passed on to the caller leaves no trace: no message, and the token, plan and node
    // are as SetUp left them.
    EXPECT_TRUE(log->messages.isEmpty());
    EXPECT_EQ(SessionService::instance().token(), QStringLiteral("token-1"));
    EXPECT_TRUE(settings->getUserString(QLatin1String(SettingKeys::kCurrentPlan)).has_value());
    EXPECT_EQ(NodeService::instance().current().id, 9);
    expectOnlyTheNextLogoutReachesTheScreen();
}

TEST_F(Guards, RequestGuardTurnsBackendAndNetworkFailuresIntoOneMessage)
{
    struct Case {
        const char *what;
        std::function<void()> raise;
        bool silent;
        QStringList messages;
    };
    const auto backend = [] { throw JrpcError(-500); };
    const auto expiry = [] { throw JrpcError(-401); };
    const auto network = [] { throw TransportError(TransportError::Kind::ConnectionFailure, QStringLiteral("refused")); };
    const auto timeout = [] { throw TransportError(TransportError::Kind::ReceiveTimeout, QStringLiteral("slow")); };
    // The id is a string where an integer is read, so the failure comes from reading an answer and
    // not from a JrpcError or TransportError thrown by hand.
    const auto malformed = [] { JsonRead::integer(QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}}, QStringLiteral("id")); };
    const std::vector<Case> cases = {
        {"backend error", backend, false, {QStringLiteral("service error")}},
        {"-401 is only a backend error here", expiry, false, {QStringLiteral("service error")}},
        {"connection failure", network, false, {QStringLiteral("network error")}},
        {"timeout", timeout, false, {QStringLiteral("network error")}},
        {"malformed answer", malformed, false, {QStringLiteral("service error")}},
        {"silent malformed answer", malformed, true, {}},
        {"silent backend error", backend, true, {}},
        {"silent network failure", network, true, {}},
    };
    for (const Case &c : cases) {
        // Each case compares the whole list, so messages of the case before must not remain.
        log->messages.clear();
        const auto result = test::await(api::requestGuard<int>(failingWith(c.raise), c.silent));
        EXPECT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(log->messages, c.messages) << c.what;
    }
    // The table included a -401. Unlike the session guard, the request guard leaves the session
    // and the stored plan alone.
    EXPECT_EQ(SessionService::instance().token(), QStringLiteral("token-1"));
    EXPECT_TRUE(settings->getUserString(QLatin1String(SettingKeys::kCurrentPlan)).has_value());

    EXPECT_EQ(test::await(api::requestGuard<int>(answering(3))), std::optional<int>(3));
    // A logic_error is neither a backend nor a network failure, so it must reach the caller and
    // not be hidden behind a message.
    EXPECT_THROW(test::await(api::requestGuard<int>(failingWith([] { throw std::logic_error("bug"); }))), std::logic_error);
    log->messages.clear();
    expectOnlyTheNextLogoutReachesTheScreen();
}

TEST_F(Guards, ActionsWithoutValueTellWhetherTheyCompleted)
{
    int runs = 0;
    const std::function<QCoro::Task<void>()> fine = [&runs]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    };
    const std::function<QCoro::Task<void>()> failing = []() -> QCoro::Task<void> {
        throw JrpcError(-401);
        // Never reached, but needed: without a co_return the lambda would be a plain function, and
        // the exception would leave the call itself instead of the task.
        co_return;
    };
    EXPECT_TRUE(test::await(api::requestGuard(fine)));
    EXPECT_TRUE(test::await(api::sessionGuard(fine)));
    // Once under each guard: an action that succeeds is not repeated.
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(test::await(api::requestGuard(failing, true)));
    EXPECT_FALSE(test::await(api::sessionGuard(failing)));
    // The logout begun by the session guard is still running. Its screens' step writes to this
    // fixture's list, so the test must not end before it is through.
    ASSERT_TRUE(test::waitUntil([&] { return !log->replaced.isEmpty(); }));
}

TEST_F(Guards, SideMenuLogoutSaysNothing)
{
    // Called without a guard: the route, the token and the screens' step are handled as on an
    // expiry, only the message is missing.
    test::await(api::logout());
    ASSERT_TRUE(test::waitUntil([&] { return !log->replaced.isEmpty(); }));
    EXPECT_EQ(log->replaced, QStringList{QStringLiteral("/welcome")});
    EXPECT_TRUE(log->messages.isEmpty());
    EXPECT_EQ(SessionService::instance().token(), QString());
    EXPECT_EQ(removed.size(), 1);
}
