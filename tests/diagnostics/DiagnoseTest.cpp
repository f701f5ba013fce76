// The diagnosis against the whole development stack (TLS front, gate, DoH,
// public site): with the API names refused it finds the secure address and
// the next call gets through the pinned front; with DoH down it says so.
#include "support/DevStack.h"
#include "support/TestSupport.h"

#include "controllers/DiagnoseState.h"
#include "http/HttpClient.h"
#include "rpc/SystemProxy.h"
#include "rpc/TiroDio.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingService.h"
#include "util/Endpoints.h"
#include "zodevad/Cache.h"
#include "zodevad/DNS.h"
#include "zodevad/Zodevad.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using S = DiagnoseState::Status;
using Statuses = QList<int>;

// Only the first '=' splits a line, so a value may hold more of them; an unreadable file gives an
// empty map.
QMap<QString, QString> readEnv(const QString &path)
{
    QMap<QString, QString> env;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
    }
    return env;
}

// One stack serves the whole suite, while the client side is rebuilt for each test. The switches
// live in the stack and outlast a test, so TearDown() has to put them back or the next test would
// start with a refused API.
class Diagnose : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        stack = std::make_unique<test::DevStack>();
        ASSERT_TRUE(stack->start(QStringLiteral("diagnose-stack"))) << stack->output().toStdString();
        // The environment file is looked up beside the configuration file the stack reports.
        env = readEnv(QFileInfo(stack->config()).absolutePath() + QStringLiteral("/stack.env"));
    }
    static void TearDownTestSuite() { stack.reset(); }

    // A fresh client of the stack: settings, transport cache, resolver, API lists.
    void SetUp() override
    {
        ServiceRegistry::instance().clear();
        ServiceRegistry::instance().put(test::await(SettingService::init(test::freshDir("prefs") + "/p.db")));
        // Set before the cache, resolver and transport are renewed, so none of those is built
        // while the address lists of an earlier test are current.
        Endpoints::setCurrent(Endpoints::fromFile(stack->config()));
        test::renew<Cache>();
        DNS::setInstance(std::make_unique<DNS>());
        test::renew<TiroDio>();
        test::renew<Zodevad>();
        test::await(TiroDio::instance().init());
    }
    void TearDown() override
    {
        // Resets both switches, whichever of them the test changed.
        setSwitches(QStringLiteral("api=open&doh=ok"));
        ServiceRegistry::instance().clear();
    }

    static void setSwitches(const QString &query)
    {
        // Goes to the stack's plain HTTP port with a client of its own, not through the transport
        // under test. "doh=fail" becomes /__dev/switch?doh=fail.
        HttpClient client;
        const QString url = QStringLiteral("http://127.0.0.1:%1/__dev/switch?%2").arg(env.value("DEVSTACK_HTTP_PORT"), query);
        test::await(client.get(url));
    }

    // Any standard exception counts as failure, so false says that the call did not get through
    // but not why.
    static bool configCallWorks()
    {
        try {
            test::await(SystemProxy::instance().config());
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    static inline std::unique_ptr<test::DevStack> stack;
    static inline QMap<QString, QString> env;
};

} // namespace

TEST_F(Diagnose, RefusedApiNamesSwitchToTheSecureAddress)
{
    setSwitches(QStringLiteral("api=refuse"));
    // The ordinary road is closed: the call fails before the diagnosis.
    EXPECT_FALSE(configCallWorks());
    // The starting point for the check further down: the diagnosis, not the setup, must be what
    // turns this on.
    EXPECT_FALSE(TiroDio::instance().useSecure);

    DiagnoseState diagnosis;
    test::await(diagnosis._diagnose());
    EXPECT_EQ(diagnosis.state(), DiagnoseState::RunState::Finished);
    // The refused API names do not fail any of the five steps. The outer parentheses keep the
    // commas of the list from splitting the macro's arguments.
    EXPECT_EQ(diagnosis.statuses(), (Statuses{S::Pass, S::Pass, S::Pass, S::Pass, S::Pass}));
    EXPECT_EQ(diagnosis.advice(), 1);

    // The transport now presents the fronted name; the gate lets only that
    // through, and only its pinned, self-signed certificate answers it.
    EXPECT_TRUE(TiroDio::instance().useSecure);
    const std::optional<QUrl> secure = TiroDio::instance()._buildOptions().secureUri;
    // Stops the test here when no secure address is set, since the next line reads through the
    // optional.
    ASSERT_TRUE(secure);
    EXPECT_EQ(secure->path().mid(1), env.value("DEVSTACK_PIN"));
    // The API switch still says refuse, so the same call that failed at the top can now succeed
    // only by the secure road.
    EXPECT_TRUE(configCallWorks());
}

TEST_F(Diagnose, ReportsEachUnreachablePart)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        int step;
        int status;
    };
    const QList<Case> cases = {
        {"DoH down", [] { setSwitches(QStringLiteral("doh=fail")); }, DiagnoseState::Dns, S::Fail},
        // No fronting site answers: secure addresses off, the amber mark.
        {"no secure address reachable",
         [] {
             // Replaces the list with one address on a free port, where no site is expected to
             // answer.
             TiroDio::instance().secureUris = {QStringLiteral("http://localhost:%1/%2").arg(test::freePort()).arg(env.value("DEVSTACK_PIN"))};
         },
         DiagnoseState::SecureAddress, S::Partial},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh client by hand, on top of the SetUp() and TearDown() that the
        // framework runs around the whole test. arrange() must come after it, because SetUp()
        // renews TiroDio and would discard the changed secureUris.
        SetUp();
        c.arrange();
        DiagnoseState diagnosis;
        test::await(diagnosis._diagnose());
        EXPECT_EQ(diagnosis.state(), DiagnoseState::RunState::Finished);
        EXPECT_EQ(diagnosis.statuses().at(c.step), c.status) << diagnosis.statuses().size();
        // The local network must still pass, which shows that the fault is pinned on the right
        // step.
        EXPECT_EQ(diagnosis.statuses().at(DiagnoseState::LocalNetwork), S::Pass);
        if (c.step == DiagnoseState::SecureAddress) {
            EXPECT_FALSE(TiroDio::instance().useSecure);
        }
        // Opens the switches again, so DoH set to fail in one case does not leak into the next.
        TearDown();
    }
}

TEST_F(Diagnose, CancelStopsTheRunningStep)
{
    DiagnoseState diagnosis;
    auto running = diagnosis._diagnose();
    // Waits for the first step to leave its unchecked state, so the cancel hits a diagnosis that
    // is under way and not one that has yet to begin.
    ASSERT_TRUE(test::waitUntil([&] { return diagnosis.statuses().at(DiagnoseState::LocalNetwork) != S::Unchecked; }, 10000));
    test::await(diagnosis._cancel());
    // The diagnosis itself is awaited as well, so it has ended before its state is read and before
    // the object it works on goes out of scope.
    test::await(std::move(running));
    EXPECT_EQ(diagnosis.state(), DiagnoseState::RunState::Cancelled);
}
