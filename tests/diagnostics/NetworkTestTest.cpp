// The network test against the development services: a real local client,
// helper and ss-server node behind the node's latency answer, downloads from
// the devserver, and what faults on that road do to the levels.
#include "../home/HomeFixture.h"

#include "support/DevStack.h"
#include "support/Peer.h"

#include "controllers/DiagnoseState.h"
#include "controllers/MainController.h"
#include "kit/AppAlertDialog.h"
#include "runtime/PlatformChannelService.h"
#include "controllers/NetworkTestController.h"
#include "kit/Navigator.h"
#include "proxy/HttpProxy.h"
#include "proxy/Profile.h"
#include "rpc/NodeProxy.h"
#include "services/NodeService.h"
#include "services/VpnService.h"

#include <QFile>
#include <QImage>
#include <QQuickWindow>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace {

using Levels = QList<int>;

// A node as the latency probe meets it: "ping" gets "pong", everything else
// goes on to the node's ss-server.
class NodeFront {
public:
    // The port is fixed by the caller, because the profile under test names it, so listening can
    // fail when something else holds it. The outcome is kept for listening(), which startNode()
    // asserts before a test goes on.
    NodeFront(quint16 port, quint16 target) : m_target(target)
    {
        m_listening = m_server.listen(QHostAddress::LocalHost, port);
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        // A client left in it would never get its handlers and would hang without an answer.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                accept(client);
        });
    }
    bool listening() const { return m_listening; }

private:
    // Serves one connection as either a probe or a relay, decided by its first bytes. The upstream
    // socket is a child of the client socket, and the handlers use the client as their context, so
    // deleting the client ends the whole pair.
    void accept(QTcpSocket *client)
    {
        auto *upstream = new QTcpSocket(client);
        // Shared, since the handler captures by value and must still add to the same buffer from
        // one call to the next.
        auto pending = std::make_shared<QByteArray>();
        QObject::connect(client, &QTcpSocket::readyRead, client, [=, this] {
            const QByteArray data = client->readAll();
            // The upstream leaves the unconnected state as soon as connectToHost is called below.
            // From then on data goes straight to it, and the socket itself buffers what is written
            // before the connection stands.
            if (upstream->state() != QAbstractSocket::UnconnectedState) {
                upstream->write(data);
                return;
            }
            *pending += data;
            // The first bytes may arrive in pieces. After "pin" nothing happens, since three bytes
            // decide nothing; a "g" then completes the probe, while any other fourth byte makes
            // the connection a relay. "pingx" arriving at once is relayed too, because only the
            // exact four bytes count.
            if (*pending == "ping") {
                client->write("pong");
                client->disconnectFromHost();
            } else if (pending->size() >= 4) {
                // The connect is asynchronous, and the bytes collected so far are queued behind
                // it, so ss-server sees the stream from its very first byte.
                upstream->connectToHost(QHostAddress::LocalHost, m_target);
                upstream->write(*pending);
            }
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [=] { client->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [=] { client->disconnectFromHost(); });
        // The client is deleted later and not at once, because this runs inside one of its own
        // signals. Its child upstream goes with it.
        QObject::connect(client, &QTcpSocket::disconnected, client, [=] {
            upstream->disconnectFromHost();
            client->deleteLater();
        });
    }

    QTcpServer m_server;
    quint16 m_target;
    bool m_listening = false;
};

// A download that never ends: a large announced body sent a little at a time.
class EndlessDownload {
public:
    EndlessDownload()
    {
        // Port 0 lets the system pick a free port, which url() then reads back from the server.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            ++connections;
            // The timer is a child of the socket, so the sending stops for good when the
            // connection is deleted.
            auto *timer = new QTimer(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                socket->readAll();
                // A request may come in several reads. The running timer marks that the header has
                // been sent, so it goes out once per connection.
                if (timer->isActive())
                    return;
                // The announced 1000000000 bytes at 16 KiB every 20 ms would take about 61000
                // chunks, or some twenty minutes. That is far longer than the tests wait, so the
                // download can only end by being closed.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000000000\r\n\r\n");
                timer->start(20);
            });
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket] {
                socket->write(QByteArray(16 * 1024, 'x'));
                ++chunks;
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                ++closed;
                socket->deleteLater();
            });
        });
    }
    // The byte count in the query has no effect here, as this server never looks at the request
    // and announces its own length.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/__down?bytes=20971520").arg(m_server.serverPort()); }

    // The tests read these counters: chunks tells that a download is under way, and closed equal
    // to connections tells that no connection was left open.
    int connections = 0;
    int chunks = 0;
    int closed = 0;

private:
    QTcpServer m_server;
};

bool clientRunning(const QString &name)
{
    // Linux keeps only the first 15 characters of a process name, and pgrep -x compares with that
    // exactly, so a longer name would never match. Exit status 0 means at least one process was
    // found.
    return QProcess::execute(QStringLiteral("pgrep"), {QStringLiteral("-x"), name.left(15)}) == 0;
}

// Each test gets a signed-in application with a current node, the profile parsed from that node's
// URI, and a registered controller whose URLs point to local services. The node itself does not
// run until a test calls startNode().
class NetworkTest : public test::AppFixture {
public:
    // The development server and the client resources are made once and shared by the suite's
    // tests, so a test must not leave them changed.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(server.start(QStringLiteral("nettest-devserver"))) << server.output().toStdString();
        resources = test::makeClientResources(QStringLiteral("resources"), QStringLiteral("trn"));
        ASSERT_TRUE(resources);
    }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override
    {
        server.useFromThisProcess();
        test::AppFixture::SetUp();
        HttpProxy *proxy = VpnService::instance().httpProxy();
        ASSERT_TRUE(proxy);
        // The client runs under the name made for this suite, which is the name
        // expectNothingLeft() later looks for among the processes.
        proxy->setClientName(resources->clientName);
        proxy->setResourcePath(resources->dir);
        test::signIn(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"), QStringLiteral("fp-nettest"));

        const std::optional<Node> node = test::await(NodeProxy::instance().recommended());
        ASSERT_TRUE(node);
        test::await(NodeService::instance().setCurrent(*node));
        // The acquired answer carries the URI from which port, password and method are taken.
        // startNode() needs exactly these, or the local client and the ss-server would not
        // understand each other.
        const QJsonObject answer = test::await(NodeProxy::instance().acquire(node->id, node->nodeId));
        const std::optional<Profile> parsed = Profile::parse(answer.value(QStringLiteral("uri")).toString());
        ASSERT_TRUE(parsed);
        profile = *parsed;

        // The registry owns the controller; the member is only a borrowed pointer and must be
        // cleared or replaced when the registered one changes.
        controller = ServiceRegistry::instance().put(std::make_unique<NetworkTestController>());
        // The order matters: first the host for the local network check, then the domestic
        // download, then the international one. Tests replace single entries by index.
        controller->setTestUrls({QStringLiteral("127.0.0.1"), download(20 << 20), download(20 << 20)});
    }
    void TearDown() override
    {
        // The pointer is null when a test has already seen its controller removed, as the screens
        // test does.
        if (controller)
            ServiceRegistry::instance().remove<NetworkTestController>();
        // Looks the service up without assuming it is still registered, and waits for the
        // disconnect so that a test that stopped halfway leaves no connection to the next one.
        if (auto *vpn = ServiceRegistry::instance().find<VpnService>(); vpn && !vpn->isStopped())
            test::await(vpn->disconnect());
        test::AppFixture::TearDown();
    }

    static QString download(int bytes) { return server.baseUrl() + QStringLiteral("/__down?bytes=%1").arg(bytes); }

    // The node's ss-server behind its latency answer, on the profile's port.
    void startNode()
    {
        // The ss-server comes first because the front needs its port as the target.
        node = std::make_unique<test::NodeServer>(profile.password, profile.method);
        ASSERT_TRUE(node->waitUntilUp());
        front = std::make_unique<NodeFront>(quint16(profile.port.toUInt()), node->port());
        ASSERT_TRUE(front->listening());
    }

    // Nothing of the test is left: no connection, client process or file.
    void expectNothingLeft() const
    {
        // The connection and the process may take a moment to end, so both are waited for. The
        // temporary file is checked once, after them, and must be gone by then.
        EXPECT_TRUE(test::waitUntil([] { return VpnService::instance().isStopped(); }, 10000));
        EXPECT_TRUE(test::waitUntil([] { return !clientRunning(resources->clientName); }, 10000));
        EXPECT_FALSE(QFile::exists(controller->tempFilePath()));
    }

    static inline test::DevServices server;
    static inline std::optional<test::ClientResources> resources;
    Profile profile;
    std::unique_ptr<test::NodeServer> node;
    std::unique_ptr<NodeFront> front;
    NetworkTestController *controller = nullptr;
};

// Levels stand in the order of the report's lines, from the local network to the international
// speed. In the cases below 3 is a good result, 1 a failed step and 0 a step that was never
// reached.
struct Case {
    const char *name;
    std::function<void(NetworkTest &)> arrange;
    NetworkTestController::TestState state;
    Levels levels;
    QStringList lines;
};

} // namespace

TEST_F(NetworkTest, EachFaultLowersItsOwnLevel)
{
    using S = NetworkTestController::TestState;
    const QList<Case> cases = {
        {"healthy", [](NetworkTest &t) { t.startNode(); }, S::Finished, {3, 3, 3, 3, 3, 3},
         {"本地網路: ", "本地網速: ", "線路狀態: ", "本地服務: 成功", "國際網路: ", "國際網速: "}},
        // The node's host answers ICMP, but nobody listens on its port.
        {"node offline", [](NetworkTest &) {}, S::Finished, {3, 3, 3, 3, 1, 1}, {"國際網路: ", "100.00%", "國際網速: "}},
        {"domestic download failing",
         [](NetworkTest &t) {
             // The node runs as in the healthy case, so only the domestic download, whose port has
             // no listener, can pull a level down.
             t.startNode();
             QStringList urls = t.controller->testUrls();
             urls[1] = QStringLiteral("http://127.0.0.1:%1/__down?bytes=1048576").arg(test::freePort());
             t.controller->setTestUrls(urls);
         },
         S::Finished, {3, 1, 3, 3, 3, 3}, {"本地網速: "}},
        {"local client cannot start",
         [](NetworkTest &t) {
             t.startNode();
             VpnService::instance().httpProxy()->setClientName(QStringLiteral("no-such-client"));
         },
         S::Failed, {3, 3, 3, 1, 0, 0}, {"本地服務: 異常"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old front has to give up the profile's port before startNode() can listen there
        // again, and "node offline" needs that port empty. The client name and URLs are set anew
        // because a case may have replaced them.
        node.reset();
        front.reset();
        VpnService::instance().httpProxy()->setClientName(resources->clientName);
        controller->setTestUrls({QStringLiteral("127.0.0.1"), download(20 << 20), download(20 << 20)});
        c.arrange(*this);

        test::await(controller->startTest());
        EXPECT_EQ(controller->state(), c.state);
        EXPECT_EQ(controller->results(), c.levels);
        for (const QString &line : c.lines)
            EXPECT_TRUE(controller->report().contains(line)) << controller->report().toStdString();
        expectNothingLeft();
    }
}

TEST_F(NetworkTest, CancelDuringTheInternationalDownloadStopsIt)
{
    startNode();
    EndlessDownload endless;
    QStringList urls = controller->testUrls();
    // Index 2 is the international download, so the steps before it run normally and the test
    // stays in its last one until cancelled.
    urls[2] = endless.url();
    controller->setTestUrls(urls);

    // The result is kept and not awaited, so the test can act while the run is under way.
    auto running = controller->startTest();
    // More than two chunks show that the body is flowing, not merely that a connection was opened.
    ASSERT_TRUE(test::waitUntil([&] { return endless.chunks > 2; }, 30000));
    EXPECT_EQ(controller->state(), NetworkTestController::TestState::Testing);
    EXPECT_EQ(controller->results().at(NetworkTestController::LocalService), 3);

    auto cancelling = controller->cancelTest();
    // Checked before anything is awaited: the state must change within the call itself. Both
    // results are awaited next, because the cancelled run has to end as well.
    EXPECT_EQ(controller->state(), NetworkTestController::TestState::Cancelling);
    test::await(std::move(cancelling));
    test::await(std::move(running));
    EXPECT_EQ(controller->state(), NetworkTestController::TestState::Cancelled);
    // The download's connection was closed, not left to run.
    EXPECT_TRUE(test::waitUntil([&] { return endless.closed == endless.connections; }));
    EXPECT_FALSE(controller->report().contains(QStringLiteral("國際網速")));
    // 0 means not measured. A cancelled download must not count as a slow or failed one, which
    // would be 1.
    EXPECT_EQ(controller->results().at(NetworkTestController::InternationalSpeed), 0);
    expectNothingLeft();
}

namespace {

// Takes the picture in every run, so an empty grab fails the test, but saves it only when a folder
// is named in the environment.
void shoot(const QString &name)
{
    // The home screen's offer dialog is not what these pictures are about.
    while (!Navigator::instance().stack().empty() && Navigator::instance().stack().back().dialog)
        Navigator::instance().back();
    QCoreApplication::processEvents();
    const QString dir = qEnvironmentVariable("TIRO_SCREENSHOT_DIR");
    const QImage image = Navigator::instance().window()->grabWindow();
    EXPECT_FALSE(image.isNull());
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The page of a route (a dialog of the home screen may sit on top).
QObject *pageOf(const QString &route)
{
    for (const auto &entry : Navigator::instance().stack())
        if (entry.name == route)
            return entry.object;
    return nullptr;
}

QString textOf(const QString &objectName)
{
    // The diagnosis page is pushed on top of the network test page and both have a "stateText", so
    // the upper one is asked first. A missing page or item gives an empty text, which fails the
    // comparison instead of crashing.
    QObject *page = pageOf(QStringLiteral("/diagnose"));
    if (!page)
        page = pageOf(QStringLiteral("/network_test"));
    QObject *item = page ? page->findChild<QObject *>(objectName) : nullptr;
    return item ? item->property("text").toString() : QString();
}

} // namespace

TEST_F(NetworkTest, ScreensShowProgressAndResults)
{
    startNode();
    // The page brings its own controller, and the fixture's must be gone so that find() returns
    // the page's.
    ServiceRegistry::instance().remove<NetworkTestController>();
    // Home first, as a user gets there, once the start-up screen has left.
    ASSERT_TRUE(test::waitUntil([] {
        const auto &stack = Navigator::instance().stack();
        return !stack.empty() && stack.front().name != QLatin1String("/startup");
    }, 15000));
    Navigator::instance().replaceAll(QStringLiteral("/home"));
    Navigator::instance().pushNamed(QStringLiteral("/network_test"));
    NetworkTestController *screen = NetworkTestController::find();
    ASSERT_TRUE(screen);
    controller = screen;
    // A new controller does not know the fixture's URLs, so they are set before the test is
    // started.
    screen->setTestUrls({QStringLiteral("127.0.0.1"), download(20 << 20), download(20 << 20)});
    EXPECT_EQ(textOf(QStringLiteral("stateText")), QStringLiteral("檢測未開始"));
    EXPECT_EQ(textOf(QStringLiteral("testButton")), QStringLiteral("开始檢測"));

    screen->press();
    // A level for the local speed means the second step is done while later ones are still to
    // come, which is a sure moment to look at the running screen.
    ASSERT_TRUE(test::waitUntil([&] { return screen->results().at(NetworkTestController::LocalSpeed) != 0; }, 30000));
    EXPECT_EQ(textOf(QStringLiteral("stateText")), QStringLiteral("正在檢測.."));
    EXPECT_EQ(textOf(QStringLiteral("testButton")), QStringLiteral("取消檢測"));
    shoot(QStringLiteral("network_test_running"));
    ASSERT_TRUE(test::waitUntil([&] { return screen->state() == NetworkTestController::TestState::Finished; }, 60000));
    EXPECT_EQ(textOf(QStringLiteral("stateText")), QStringLiteral("檢測已完成"));
    EXPECT_EQ(textOf(QStringLiteral("testButton")), QStringLiteral("重新檢測"));
    shoot(QStringLiteral("network_test_finished"));

    // The diagnosis screen, on this stack without its TLS front: the portal
    // cannot be reached and the first step fails.
    Navigator::instance().pushNamed(QStringLiteral("/diagnose"));
    QObject *page = pageOf(QStringLiteral("/diagnose"));
    ASSERT_TRUE(page);
    auto *diagnosis = page->findChild<DiagnoseState *>(QStringLiteral("diagnosis"));
    ASSERT_TRUE(diagnosis);
    EXPECT_EQ(textOf(QStringLiteral("diagnoseButton")), QStringLiteral("開始診斷"));
    diagnosis->press();
    EXPECT_EQ(textOf(QStringLiteral("stateText")), QStringLiteral("正在診斷.."));
    shoot(QStringLiteral("diagnose_running"));
    ASSERT_TRUE(test::waitUntil([&] { return diagnosis->state() == DiagnoseState::RunState::Finished; }, 30000));
    EXPECT_EQ(textOf(QStringLiteral("stateText")), QStringLiteral("診斷已完成"));
    EXPECT_EQ(textOf(QStringLiteral("diagnoseButton")), QStringLiteral("重新診斷"));
    shoot(QStringLiteral("diagnose_finished"));
    // Leaving the test's page removes its controller.
    Navigator::instance().replaceAll(QStringLiteral("/home"));
    // The removal may come a little after the page is replaced, hence the wait. Clearing the
    // pointer afterwards keeps TearDown() from removing a controller that is already gone.
    EXPECT_TRUE(test::waitUntil([] { return NetworkTestController::find() == nullptr; }));
    controller = nullptr;
}

TEST_F(NetworkTest, QuitDuringATestCancelsItBeforeAnythingElse)
{
    startNode();
    EndlessDownload endless;
    QStringList urls = controller->testUrls();
    urls[2] = endless.url();
    controller->setTestUrls(urls);
    auto running = controller->startTest();
    ASSERT_TRUE(test::waitUntil([&] { return endless.chunks > 2; }, 30000));
    // Without a standing connection the check that no quit question appears would prove nothing.
    ASSERT_TRUE(VpnService::instance().isConnected());

    auto &platform = PlatformChannelService::instance();
    ServiceRegistry::instance().put(std::make_unique<MainController>(), true);
    // The spy has to exist before tryClose(), or a signal sent during the call would be missed.
    QSignalSpy terminating(&platform, &PlatformChannelService::aboutToTerminate);
    test::await(ServiceRegistry::instance().get<MainController>().tryClose());
    test::await(std::move(running));
    // The test's own connection is gone with it, so no quit question follows.
    EXPECT_EQ(controller->state(), NetworkTestController::TestState::Cancelled);
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_FALSE(AppAlertDialog::isDialogOpen(QString::fromUtf8(MainController::kQuitTitle)));
    ServiceRegistry::instance().remove<MainController>(true);
    expectNothingLeft();
}
