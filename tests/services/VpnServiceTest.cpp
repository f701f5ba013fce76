// The VPN service over the real connection engine: tr-ss-local, ss-server as
// the node, proxy_conf_helper and the desktop proxy settings in GSettings
// (keyfile backend, private to this process).
#include "RecordingPresenter.h"
#include "RoutedBackend.h"
#include "ServiceFixture.h"

#include "proxy/HttpProxy.h"
#include "settings/SessionService.h"
#include "settings/SettingKeys.h"
#include "services/VpnService.h"
#include "support/DevStack.h"
#include "rpc/Guards.h"
#include "util/Paths.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace {

// Shared by startNode's server and the links of ssrUri, so a link built for the node's port also
// fits its password.
constexpr char kPassword[] = "node-secret";

// URL-safe alphabet without padding, because the results are nested: a password goes inside a body
// that is itself encoded, and values go into a query, where '+', '/' and '=' would be read as
// something else.
QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString ssrUri(int port, const QByteArray &query = {})
{
    const QByteArray body = "127.0.0.1:" + QByteArray::number(port) + ":origin:aes-256-cfb:plain:" + b64(kPassword).toLatin1() + "/?" + query;
    return QStringLiteral("ssr://") + b64(body);
}

// Asks the gsettings tool in its own process, so the answer is what was really stored and not a
// value cached here. The tool prints strings in single quotes and trimmed() takes off just the
// newline, so callers compare with "'none'", quotes included. If the tool can't run the result is
// empty and matches no mode.
QString desktopMode()
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Holds one service, one node and the states the service went through. A test that moves vpn
// elsewhere has to take the service down itself, because TearDown then finds a null pointer.
class Vpn : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Checked before anything is written: with another backend the tests would change the
        // proxy settings of the desktop they run on.
        ASSERT_EQ(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        ensureSettingsAndSession();
        // The install script is looked for beside the helper binary: /opt/x/proxy_conf_helper
        // gives /opt/x/install_helper.sh.
        const QString installer = QFileInfo(qEnvironmentVariable("PROXY_CONF_HELPER")).absolutePath() + QStringLiteral("/install_helper.sh");
        ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {installer}), 0);
    }

    // Puts both modes back to 0 before any service exists, since an earlier test may have stored
    // 1. Tests that need another value store it after this and before they build the service.
    void SetUp() override
    {
        settings = &SettingService::instance();
        log = &RecordingPresenter::install();
        test::await(settings->setInt(QLatin1String(SettingKeys::kWintunMode), 0));
        test::await(settings->setInt(QLatin1String(SettingKeys::kProxyMode), 0));
    }

    // Disconnects before destroying, so the desktop settings are back at 'none' for the next test.
    // Both checks are needed: vpn is null once it was moved away, and in Wintun mode there is no
    // controller.
    void TearDown() override
    {
        if (vpn && vpn->httpProxy())
            test::await(vpn->httpProxy()->disconnect());
        vpn.reset();
    }

    // A service whose controller runs the real client under a name of this test's own.
    void makeService()
    {
        vpn = std::make_unique<VpnService>();
        VpnService *service = vpn.get();
        // The handler holds the raw service pointer and not the vpn member, which may be moved
        // into the registry while the service lives on. It also writes to the fixture's states, so
        // the service has to go before the fixture does.
        QObject::connect(service, &VpnService::stateChanged, [this, service] { states.push_back(service->state()); });
        HttpProxy *proxy = vpn->httpProxy();
        ASSERT_TRUE(proxy);
        // The counter is shared by the tests of this process, so each service gets a directory of
        // its own: resources-1, then resources-2 and so on.
        const auto resources = test::makeClientResources(QStringLiteral("resources-%1").arg(++s_counter), QStringLiteral("trv"), false);
        ASSERT_TRUE(resources);
        // Directory and client name come from the same set of resources and are set before any
        // connect, which starts the client from them.
        proxy->setResourcePath(resources->dir);
        proxy->setClientName(resources->clientName);
        // Lets the start-up look at the desktop settings finish.
        ASSERT_TRUE(test::waitUntil([&] { return proxy->startupChecked(); }));
    }

    // A node on loopback; the link to it.
    QString startNode()
    {
        // The member keeps the server running until the test ends or starts another node. The
        // check below is an EXPECT because the ASSERT macros can't be used in a function that
        // returns a value.
        node = std::make_unique<test::NodeServer>(QLatin1String(kPassword));
        EXPECT_TRUE(node->waitUntilUp());
        return node->uri();
    }

    bool stateSettlesAt(ProxyState state)
    {
        // Looks at the state of the moment: it tells that the state was reached, not that it
        // lasted or what came before. Tests that care about the way there read the recorded
        // states.
        return test::waitUntil([&] { return vpn->state() == state; });
    }

    static inline int s_counter = 0;
    SettingService *settings = nullptr;
    RecordingPresenter::Log *log = nullptr;
    std::unique_ptr<VpnService> vpn;
    std::unique_ptr<test::NodeServer> node;
    std::vector<ProxyState> states;
};

} // namespace

TEST_F(Vpn, WintunModeUsesNoControllerAndRefusesEverything)
{
    // Stored before the service is built. makeService can't be used here, as it insists on a
    // controller.
    test::await(settings->setInt(QLatin1String(SettingKeys::kWintunMode), 1));
    vpn = std::make_unique<VpnService>();
    EXPECT_TRUE(vpn->wintunMode());
    EXPECT_EQ(vpn->httpProxy(), nullptr);
    // Drops what came before, so the comparison below holds exactly the message of prepare().
    log->messages.clear();
    EXPECT_FALSE(test::await(vpn->prepare()));
    EXPECT_EQ(log->messages, QStringList{QString::fromUtf8(VpnService::kWintunUnavailable)})
        << "a refused connect says why";
    // No node is started for this port; the link merely has to be well formed, since the call is
    // refused because of the mode.
    EXPECT_FALSE(test::await(vpn->connect(ssrUri(4242), ProxyMode::all)));
    EXPECT_FALSE(test::await(vpn->disconnect()));
    EXPECT_FALSE(test::await(vpn->reconnect()));
    EXPECT_EQ(vpn->state(), ProxyState::disconnected);
    EXPECT_TRUE(vpn->isStopped());
}

TEST_F(Vpn, WhileDisconnectedOnlyTheModeIsKept)
{
    test::await(settings->setInt(QLatin1String(SettingKeys::kProxyMode), 1));
    makeService();
    EXPECT_EQ(vpn->mode(), ProxyMode::smart) << "proxy_mode 1 is smart";
    // With no connection there is nothing to switch, so the new mode is just remembered; the
    // desktop setting is checked at the end.
    test::await(vpn->proxyMode(ProxyMode::all));
    EXPECT_EQ(vpn->mode(), ProxyMode::all);
    EXPECT_FALSE(test::await(vpn->resetSmartMode())) << "not connected and not smart";
    EXPECT_FALSE(test::await(vpn->reconnect()));
    EXPECT_FALSE(test::await(vpn->disconnect()));
    // Anything those calls queued has run.
    ASSERT_TRUE(test::waitForQueuedWork());
    // Checked after the queue has run: an empty list of states right after the calls would prove
    // little, because a change could still be waiting.
    EXPECT_EQ(vpn->state(), ProxyState::disconnected);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(desktopMode(), QStringLiteral("'none'"));
}

TEST_F(Vpn, ConnectMirrorsTheControllerAndRenewalKeepsTheProfile)
{
    makeService();
    const QString uri = startNode();

    ASSERT_TRUE(test::await(vpn->prepare()));
    // The mode comes from the stored proxy_mode 0, that is global mode, which is why the desktop
    // is expected at 'manual' and not at 'auto' below.
    ASSERT_TRUE(test::await(vpn->connect(uri, vpn->mode()))) << log->messages.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(stateSettlesAt(ProxyState::connected));
    EXPECT_TRUE(vpn->isConnected());
    // The whole sequence is compared, so a repeated, missing or extra state fails as well as a
    // wrong one.
    EXPECT_EQ(states, (std::vector<ProxyState>{ProxyState::connecting, ProxyState::connected}));
    EXPECT_EQ(desktopMode(), QStringLiteral("'manual'"));
    EXPECT_FALSE(test::await(vpn->resetSmartMode())) << "global mode";

    // A renewal without refresh goes down and up again with the same profile.
    states.clear();
    ASSERT_TRUE(test::await(vpn->reconnect()));
    ASSERT_TRUE(stateSettlesAt(ProxyState::connected));
    EXPECT_EQ(vpn->httpProxy()->profile()->uri, uri);
    // Being connected at the end would also be true of a connection that was never dropped. The
    // first state after the clear shows that it really went down.
    EXPECT_EQ(states.front(), ProxyState::disconnecting);

    // Smart mode switches live; resetting it restarts the PAC server.
    test::await(vpn->proxyMode(ProxyMode::smart));
    EXPECT_EQ(desktopMode(), QStringLiteral("'auto'"));
    // The same call returned false in global mode above. It needs both a connection and smart
    // mode, and now has them.
    EXPECT_TRUE(test::await(vpn->resetSmartMode()));
    EXPECT_EQ(desktopMode(), QStringLiteral("'auto'"));
    EXPECT_TRUE(vpn->isConnected());

    EXPECT_TRUE(test::await(vpn->disconnect()));
    ASSERT_TRUE(stateSettlesAt(ProxyState::disconnected));
    EXPECT_EQ(desktopMode(), QStringLiteral("'none'"));
    // Covers the whole test: neither the renewal nor the mode switch may have shown the user a
    // message.
    EXPECT_TRUE(log->messages.isEmpty()) << log->messages.join(QLatin1Char(' ')).toStdString();
}

TEST_F(Vpn, ControllerFailuresReachTheUser)
{
    makeService();
    EXPECT_FALSE(test::await(vpn->connect(QStringLiteral("ssr://not-a-profile"), ProxyMode::all)));
    // The failed connect may return before its message is shown, so the message is waited for and
    // not read at once.
    ASSERT_TRUE(test::waitUntil([&] { return !log->messages.isEmpty(); }));
    EXPECT_EQ(log->messages.first(), QString::fromUtf8(HttpProxy::kFailurePrefix) + QStringLiteral("1030"));

    // Without the helper the user is offered to end the application.
    const QString nodeUri = startNode();
    // The path points into a fresh directory where nothing was put, while the node is really up.
    // The missing helper is thus the one reason left for the connect to fail.
    vpn->httpProxy()->setHelperPath(test::freshDir(QStringLiteral("no-helper")) + QStringLiteral("/proxy_conf_helper"));
    EXPECT_FALSE(test::await(vpn->connect(nodeUri, ProxyMode::all)));
    ASSERT_TRUE(test::waitUntil([&] { return !log->alerts.empty(); }));
    const AlertRequest &alert = log->alerts.front();
    EXPECT_EQ(alert.title, QString::fromUtf8(HttpProxy::kHelperMissingTitle));
    EXPECT_EQ(alert.text, QString::fromUtf8(HttpProxy::kHelperMissingText));
    EXPECT_EQ(alert.okLabel, QString::fromUtf8(HttpProxy::kHelperMissingConfirm));
    EXPECT_EQ(alert.cancelLabel, QString::fromUtf8(HttpProxy::kHelperMissingCancel));
    // After the alert the service has to come to rest at disconnected and not stay at connecting.
    EXPECT_TRUE(stateSettlesAt(ProxyState::disconnected));
}

TEST_F(Vpn, RenewalWithRefreshTakesAFreshProfileFromTheBackend)
{
    RoutedBackend backend;
    rpctest::freshInstall();
    // A fresh install empties the registry, and the recorder with it.
    log = &RecordingPresenter::install();
    // Address and token are set after the fresh install, which starts from empty settings; the
    // node request needs both.
    rpctest::useBase(backend.url());
    test::await(rpctest::session().setToken(QStringLiteral("token"), 61));
    const QString acquire = QStringLiteral("nodes/acquire");
    backend.error(acquire, -500);

    makeService();
    // Disconnected: the backend is still asked first, then nothing happens.
    EXPECT_FALSE(test::await(vpn->reconnect(true)));
    // Shows the order of work: the request goes out before the service looks at whether there is a
    // connection to renew.
    EXPECT_EQ(backend.calls(acquire), 1);

    const QString uri = startNode();
    ASSERT_TRUE(test::await(vpn->prepare()));
    ASSERT_TRUE(test::await(vpn->connect(uri, ProxyMode::all)));
    ASSERT_TRUE(stateSettlesAt(ProxyState::connected));

    // A failing request leaves the connection as it is.
    states.clear();
    // Refresh comes before the teardown, so when the request fails nothing has been taken down
    // yet.
    EXPECT_FALSE(test::await(vpn->reconnect(true)));
    EXPECT_TRUE(vpn->isConnected());

    // An answer without "uri" renews with the profile in use. Its states come
    // after anything the failed request set off: they must be its own only.
    backend.result(acquire, QJsonObject{{QStringLiteral("udp"), true}});
    EXPECT_TRUE(test::await(vpn->reconnect(true)));
    ASSERT_TRUE(stateSettlesAt(ProxyState::connected));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), ProxyState::disconnecting) << "the failed request changed nothing";
    // A second 'disconnecting' would mean a renewal that ran twice, or a late effect of the
    // request that failed before.
    EXPECT_EQ(std::count(states.begin(), states.end(), ProxyState::disconnecting), 1);
    EXPECT_EQ(vpn->httpProxy()->profile()->uri, uri);

    // A fresh profile is used as given; the controller asks for renewals itself.
    const QString fresh = ssrUri(node->port(), "remarks=" + b64("fresh").toLatin1());
    // The fresh link leads to the same server with the same port and password and differs just in
    // its remarks. It therefore connects like the old one, yet comparing the links tells which is
    // in use.
    backend.result(acquire, QJsonObject{{QStringLiteral("uri"), fresh}, {QStringLiteral("udp"), false}});
    // Earlier renewals have already asked the backend, so the count is taken here and the check
    // below expects one more.
    const int asked = backend.calls(acquire);
    // Emitting the controller's own signal takes the path of a renewal nobody called for. There is
    // no result to await, so its effects are polled for.
    Q_EMIT vpn->httpProxy()->reconnectRequested();
    ASSERT_TRUE(test::waitUntil([&] { return vpn->httpProxy()->profile() && vpn->httpProxy()->profile()->uri == fresh; }, 15000))
        << log->messages.join(QLatin1Char(' ')).toStdString();
    // The new profile can be in place while the connection is still being built, so the end of the
    // renewal is waited for separately.
    ASSERT_TRUE(test::waitUntil([&] { return !vpn->renewing() && vpn->isConnected(); }, 15000));
    EXPECT_EQ(backend.calls(acquire), asked + 1);
    EXPECT_TRUE(log->messages.isEmpty()) << log->messages.join(QLatin1Char(' ')).toStdString();
}

TEST_F(Vpn, SessionExpiryTakesTheConnectionDown)
{
    makeService();
    const QString nodeUri = startNode();
    ASSERT_TRUE(test::await(vpn->prepare()));
    ASSERT_TRUE(test::await(vpn->connect(nodeUri, ProxyMode::all)));
    ASSERT_TRUE(stateSettlesAt(ProxyState::connected));

    // The logout has to find the service through the registry, which owns it from here on; vpn is
    // null and the returned pointer is used instead.
    VpnService *service = ServiceRegistry::instance().put(std::move(vpn));
    test::await(api::sessionLogout(true));
    EXPECT_TRUE(test::waitUntil([&] { return service->isStopped(); }));
    EXPECT_EQ(desktopMode(), QStringLiteral("'none'"));
    // A session that ended sends the user to another screen by replacing the stack; it does not
    // show a message on top.
    EXPECT_TRUE(test::waitUntil([&] { return !log->replaced.isEmpty(); }));
    EXPECT_TRUE(log->messages.isEmpty());
    // Removed while the fixture still exists, because the handler set in makeService writes to its
    // states.
    ServiceRegistry::instance().remove<VpnService>(true);
}
