// The home route against the development services: the controllers load the
// account, the button connects through a real local client, helper and node,
// and disconnects again.
#include "ConnectingAppFixture.h"

#include "support/DevStack.h"

#include "controllers/ConnectController.h"
#include "controllers/HomeController.h"
#include "kit/AppAlertDialog.h"
#include "kit/Messenger.h"
#include "main/SystemTrayService.h"
#include "proxy/HttpProxy.h"
#include "proxy/Profile.h"
#include "rpc/NodeProxy.h"
#include "services/NodeService.h"
#include "settings/SessionService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "services/UserService.h"
#include "services/VpnService.h"

#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Asks the desktop itself and not the application what is set. The answer is the value as
// gsettings prints it: a string keeps its single quotes ('manual'), a number comes bare. If the
// program can't be started the result is empty, so a comparison with an expected value fails.
QString gsettingsGet(const QString &schema, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Callers must compare with the quotes included, as in "'manual'".
QString proxyMode()
{
    return gsettingsGet(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"));
}

// The helpers are static so that the capture-free lambdas given to waitUntil can call them. The
// services start once for the suite, so what one test changes in the backend is still there for
// the next.
class ConnectFlow : public test::ConnectingAppFixture {
protected:
    static void SetUpTestSuite() { startServices(QStringLiteral("home-devserver"), QStringLiteral("trh")); }


    // Signs in as the log-in screen does, then opens home.
    static void signInAndGoHome(const QString &account, const QString &password)
    {
        test::signIn(account, password, QStringLiteral("fp-home-") + account);
        Navigator::instance().replaceAll(QStringLiteral("/home"));
        // connect() dereferences the controller unchecked, so its presence is established here,
        // before a test uses it.
        ASSERT_TRUE(ConnectController::find());
        // The plan arrives some time after the route has opened; the tests need it before they go
        // on.
        ASSERT_TRUE(test::waitUntil([] { return UserService::instance().currentPlan().has_value(); }, 15000));
    }

    // Valid only once signInAndGoHome() has found the controller.
    static ConnectController &connect() { return *ConnectController::find(); }
    // Looks through the whole route stack and not just at its top, so home is also found beneath a
    // dialog. Null when home isn't open.
    static QObject *homePage()
    {
        for (const auto &entry : Navigator::instance().stack())
            if (entry.name == QLatin1String("/home"))
                return entry.object;
        return nullptr;
    }

};

} // namespace

TEST_F(ConnectFlow, HomeLoadsTheAccountAndTheBackendConfiguration)
{
    signInAndGoHome(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"));
    auto &home = *HomeController::find();
    // The controller fills this list by itself after opening, so the checks below wait for it.
    ASSERT_TRUE(test::waitUntil([&] { return !home.planCompare().isEmpty(); }, 15000));
    EXPECT_EQ(UserService::instance().username(), QStringLiteral("10000001"));
    EXPECT_EQ(SettingService::instance().getString(QLatin1String(SettingKeys::kOfficialUrl)), home.officialUrl());
    EXPECT_TRUE(home.planWatchActive());

    // Paused: no watch until the application is back, which refreshes at once.
    home.didChangeAppLifecycleState(Qt::ApplicationSuspended);
    // Checked without waiting: the watch has to end within the call.
    EXPECT_FALSE(home.planWatchActive());
    // The plan from signing in would satisfy the wait below at once. With the list emptied first,
    // only a new fetch can bring a plan back.
    UserService::instance().setPlans({});
    home.didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_TRUE(home.planWatchActive());
    EXPECT_TRUE(test::waitUntil([] { return UserService::instance().currentPlan().has_value(); }, 15000));

    home.toggleDrawer();
    EXPECT_TRUE(home.drawerOpen());
    home.toggleDrawer();
    EXPECT_FALSE(home.drawerOpen());
}

// The order matters: the recommended node must be current and its server listening before the
// button is used, and the proxy port is read only while connected.
TEST_F(ConnectFlow, ButtonConnectsThroughTheRecommendedNodeAndDisconnects)
{
    signInAndGoHome(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"));

    // With the smart line chosen, opening home makes the recommended node current.
    const std::optional<Node> recommended = test::await(NodeProxy::instance().recommended());
    ASSERT_TRUE(recommended);
    // Home sets the current node in its own time. Connecting earlier could pick a node other than
    // the one given a server below.
    ASSERT_TRUE(test::waitUntil([&] { return NodeService::instance().current().id == recommended->id; }));
    // The node gets a real server.
    const QJsonObject profile = test::await(NodeProxy::instance().acquire(recommended->id, recommended->nodeId));
    const std::optional<Profile> parsed = Profile::parse(profile.value("uri").toString());
    ASSERT_TRUE(parsed);
    // Built from the profile the backend handed out, so client and server agree on the settings.
    // It lives until the end of the test and thus outlasts the connection.
    test::NodeServer node(*parsed);
    ASSERT_TRUE(node.waitUntilUp());

    // The attempt is kept and not awaited yet, since the pending and connecting states can only be
    // seen while it is under way.
    auto connecting = connect().switchVpn();
    EXPECT_TRUE(connect().pending());
    EXPECT_EQ(connect().state(), QmlProxyState::Value::Connecting);
    connect().press();  // ignored while pending
    ASSERT_TRUE(test::await(std::move(connecting)));
    EXPECT_FALSE(connect().pending());
    // The end of the attempt and the state shown are separate things, so the state gets its own
    // wait.
    ASSERT_TRUE(test::waitUntil([] { return connect().state() == QmlProxyState::Value::Connected; }, 10000));

    // For a paying user the recommended node is also stored.
    EXPECT_EQ(NodeService::instance().current().id, recommended->id);
    // Checks the stored choice besides the one in memory; a missing setting would fail too.
    EXPECT_EQ(SettingService::instance().getInt(QLatin1String(SettingKeys::kNodeId)), recommended->id);
    EXPECT_EQ(proxyMode(), QStringLiteral("'manual'"));
    // The screen says so, and the button turned the tray icon to "connected" when drawn.
    QObject *label = homePage()->findChild<QObject *>(QStringLiteral("stateLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("已連線"));
    EXPECT_TRUE(test::waitUntil([] { return SystemTrayService::instance().connected(); }));

    // Traffic goes through the node.
    QTcpServer website;
    // Port 0 lets the system pick a free port, which serverPort() reports for the address below.
    ASSERT_TRUE(website.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&website, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = website.nextPendingConnection();
        // With the socket as context object, the connection goes away together with the socket.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // Content-Length is the 5 bytes of "hello". Closing afterwards tells curl that nothing
            // more follows.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
            socket->disconnectFromHost();
        });
    });
    // A number has no quotes in the output, so it can be appended to the proxy address as it is.
    const QString port = gsettingsGet(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port"));
    QProcess curl;
    // curl gives up after 15 seconds, before the 20 second wait below runs out, so a stuck
    // transfer ends with curl's own error.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("15"), QStringLiteral("-x"),
                                        QStringLiteral("http://127.0.0.1:") + port,
                                        QStringLiteral("http://127.0.0.1:%1/").arg(website.serverPort())});
    // QProcess::waitForFinished() would block this thread, whose event loop the website needs to
    // answer the request. If curl can't start, the wait ends as well and the empty output fails
    // the next check.
    ASSERT_TRUE(test::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(curl.readAllStandardOutput(), QByteArray("hello"));

    // A press while connected disconnects.
    EXPECT_TRUE(test::await(connect().switchVpn()));
    ASSERT_TRUE(test::waitUntil([] { return connect().state() == QmlProxyState::Value::Disconnected; }, 10000));
    // Left on 'manual', the desktop would keep sending programs to the local proxy after the
    // disconnect.
    EXPECT_EQ(proxyMode(), QStringLiteral("'none'"));
    EXPECT_TRUE(test::waitUntil([] { return !SystemTrayService::instance().connected(); }));
}

// Both refusals come back as false from switchVpn() with nothing left pending, but one shows a
// message and the other a dialog.
TEST_F(ConnectFlow, RefusalsEndTheAttemptWithTheirMessage)
{
    signInAndGoHome(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"));
    const QList<NodeGroup> groups = test::await(NodeProxy::instance().list());
    // ADD_FAILURE and not ASSERT, because ASSERT returns without a value and can't be used in a
    // lambda that returns a Node. An unknown id marks the test as failed and goes on with an empty
    // node.
    auto nodeById = [&](qint64 id) {
        for (const NodeGroup &group : groups)
            for (const Node &node : group.items)
                if (node.id == id)
                    return node;
        ADD_FAILURE() << "no node " << id;
        return Node{};
    };

    // The backend takes node 4 out of service.
    test::await(NodeService::instance().setCurrent(nodeById(4)));
    // The choice of node was awaited first, so this attempt is made with node 4.
    EXPECT_FALSE(test::await(connect().switchVpn()));
    EXPECT_EQ(Messenger::instance().text(), QString::fromUtf8(ConnectController::kNodeUnavailable));
    EXPECT_FALSE(connect().pending());
    // Back at the start, so the next attempt connects and doesn't disconnect.
    EXPECT_EQ(connect().state(), QmlProxyState::Value::Disconnected);

    // A PREMIUM node for a PRO user: the permission dialog, and nothing pending.
    test::await(NodeService::instance().setCurrent(nodeById(5)));
    // The attempt ends while the dialog is still open; it doesn't wait for an answer.
    EXPECT_FALSE(test::await(connect().switchVpn()));
    EXPECT_TRUE(Navigator::instance().isCurrentDialog());
    EXPECT_FALSE(connect().pending());
}
