// The connection engine with real parts: the local client (tr-ss-local, or a
// steerable stand-in where its life must be controlled), ss-server as the
// node, the proxy listener and PAC server, proxy_conf_helper and the desktop
// proxy settings in GSettings (keyfile backend, private to this process).
#include "proxy/ClientRecord.h"
#include "proxy/ClientSupervisor.h"
#include "proxy/HttpProxy.h"
#include "proxy/server/PacServer.h"
#include "proxy/server/ProxyServer.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "ProxyFacts.h"
#include "support/DevStack.h"
#include "support/TestSupport.h"
#include "support/Website.h"
#include "util/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <unistd.h>

namespace {

// Base schema; the per-protocol settings live in child schemas reached by appending a dot and the
// child's name, such as ".socks".
const QString kProxy = QStringLiteral("org.gnome.system.proxy");
constexpr char kPassword[] = "node-secret";

// The value comes back in the text form gsettings prints, so a string keeps its single quotes: a
// mode of none reads as 'none' with the quotes. That is why the expectations below carry quotes,
// and why the PAC address has them stripped before use.
QString gsettingsGet(const QString &schema, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Returns nothing because the ASSERT macros need a void function. A failed ASSERT leaves only this
// helper; the calling test runs on with the failure recorded.
void gsettingsSet(const QString &schema, const QString &key, const QString &value)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value});
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0);
}

QString mode()
{
    return gsettingsGet(kProxy, QStringLiteral("mode"));
}

// Text that is no number gives 0, so a setting that could not be read shows up as port 0 and
// matches no port in use.
int settingsPort(const QString &child)
{
    return gsettingsGet(kProxy + QLatin1Char('.') + child, QStringLiteral("port")).toInt();
}

// Blocks until the helper ends and gives its exit code; a helper that cannot be started or crashes
// gives a negative number, so comparing with 0 covers those cases too.
int runHelper(const QStringList &arguments)
{
    return QProcess::execute(Paths::helperPath(), arguments);
}

// Runs curl without blocking the loop that serves the proxy; its output, or none.
std::optional<QByteArray> fetch(const QStringList &arguments)
{
    QProcess curl;
    // curl's own limit of 15 seconds lies below the 20 seconds waited for it, so a stuck transfer
    // ends with curl's error text, which is then logged, and not with a process still running when
    // the wait gives up.
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("15")} + arguments);
    if (!test::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20000) || curl.exitCode() != 0) {
        qWarning() << "curl failed:" << curl.readAllStandardError();
        return std::nullopt;
    }
    return curl.readAllStandardOutput();
}

// Only opens a connection and sends nothing. The kernel completes the handshake from the listen
// queue, so a listener living in this same thread counts as accepting although its event loop does
// not run during the wait.
bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(1000);
}

using test::Website;

// Base64 in the URL alphabet with the trailing padding dropped: "1" becomes "MQ", not "MQ==". The
// result is plain ASCII, so the Latin-1 conversion loses nothing.
QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString ssrUri(int port, const QByteArray &password, const QByteArray &query = {})
{
    const QByteArray body = "127.0.0.1:" + QByteArray::number(port) + ":origin:aes-256-cfb:plain:" + b64(password).toLatin1() + "/?" + query;
    return QStringLiteral("ssr://") + b64(body);
}

class Engine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The tests overwrite the proxy settings many times, so the setup stops here under any
        // other backend, before the helper is installed or run.
        ASSERT_EQ(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        // The registry outlives the suite, so a service that is already there is kept and not
        // opened a second time on a fresh folder.
        if (!ServiceRegistry::instance().find<SettingService>()) {
            auto settings = test::await(SettingService::init(test::freshDir(QStringLiteral("prefs")) + QStringLiteral("/preferences.db")));
            ServiceRegistry::instance().put(std::move(settings));
        }
        // The install script is looked for in the folder of the helper that PROXY_CONF_HELPER
        // names.
        const QString installer = QFileInfo(qEnvironmentVariable("PROXY_CONF_HELPER")).absolutePath() + QStringLiteral("/install_helper.sh");
        ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {installer}), 0);
    }

    void SetUp() override
    {
        // The desktop settings outlast a single test. They must be off before the engine is built,
        // because its start-up check looks at them and would otherwise deal with what the previous
        // test left.
        ASSERT_EQ(runHelper({QStringLiteral("-m"), QStringLiteral("off")}), 0);
        // A new folder for each test keeps the start log and crash count of an earlier test from
        // being read as this one's.
        resources = test::freshDir(QStringLiteral("resources-%1").arg(++s_counter));
        proxy = std::make_unique<HttpProxy>([this](ProxyState s) { notified.push_back(s); });
        proxy->setResourcePath(resources);
        // A name of our own so that killing leftovers never touches another run's clients.
        proxy->setClientName(QStringLiteral("trt%1").arg(::getpid()));
        QObject::connect(proxy.get(), &HttpProxy::message, [this](const QString &text) { messages << text; });
        QObject::connect(proxy.get(), &HttpProxy::helperMissing, [this] { ++helperMissing; });
        // Lets the start-up look at the settings finish before the test acts.
        ASSERT_TRUE(test::waitUntil([this] { return proxy->startupChecked(); }));
    }

    void TearDown() override
    {
        // Disconnecting needs the event loop, so it is awaited while the engine still exists; this
        // takes back the settings and ends the client before the object goes. A test that has
        // already disconnected simply does so again.
        if (proxy)
            test::await(proxy->disconnect());
        proxy.reset();
    }

    void install(const QString &program)
    {
        // The engine starts the program found under its client name in the resource folder, so the
        // copy takes that name whichever program it really is.
        const QString target = resources + QLatin1Char('/') + proxy->clientName();
        // QFile::copy does not overwrite, so a client installed earlier in the same test has to go
        // first.
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(program, target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void useRealClient() { install(qEnvironmentVariable("TR_SS_LOCAL")); }
    void useFakeClient() { install(qEnvironmentVariable("FAKE_CLIENT")); }

    void setCrashes(int count)
    {
        QFile file(resources + QStringLiteral("/crashes-left"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::number(count));
    }
    // Each start of the stand-in: its arguments, then the password it was handed.
    QList<QByteArray> starts() const
    {
        // No log means that no client was ever started, which is a valid answer and not an error.
        QFile file(resources + QStringLiteral("/starts.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> result = file.readAll().split('\n');
        result.removeAll(QByteArray());
        return result;
    }

    // A node on loopback; the link to it.
    QString startNode()
    {
        // The fixture owns the node, so it outlives the connection: TearDown disconnects before
        // the members are destroyed.
        node = std::make_unique<test::NodeServer>(QLatin1String(kPassword));
        // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_TRUE(node->waitUntilUp());
        return node->uri();
    }

    bool connectTo(const QString &uri, ProxyMode proxyMode)
    {
        // Runs the event loop until the attempt has finished; the listener, the client's process
        // signals and the timers all need that loop.
        return test::await(proxy->connect(uri, proxyMode));
    }

    static inline int s_counter = 0;
    QString resources;
    std::unique_ptr<HttpProxy> proxy;
    std::unique_ptr<test::NodeServer> node;
    std::vector<ProxyState> notified;
    QStringList messages;
    int helperMissing = 0;
};

} // namespace

// Follows one connection from start to end with the real client and a real node: first the
// settings, then traffic through them, then the way back to none.
TEST_F(Engine, GlobalModeCarriesTrafficAndDisconnectRestoresOff)
{
    useRealClient();
    const QString nodeUri = startNode();
    Website website;

    ASSERT_TRUE(connectTo(nodeUri, ProxyMode::all)) << messages.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(proxy->state(), ProxyState::connected);
    EXPECT_TRUE(messages.isEmpty());
    // The state is already set when connect returns, but the callback may come later, so it is
    // waited for and not read at once.
    ASSERT_TRUE(test::waitUntil([&] { return !notified.empty() && notified.back() == ProxyState::connected; }));

    // The desktop points at our listener and our client.
    EXPECT_EQ(mode(), QStringLiteral("'manual'"));
    // Web and secure web both name the engine's own HTTP listener, while the SOCKS entry names the
    // port of the client itself.
    EXPECT_EQ(settingsPort(QStringLiteral("http")), proxy->ports().http);
    EXPECT_EQ(settingsPort(QStringLiteral("https")), proxy->ports().http);
    EXPECT_EQ(settingsPort(QStringLiteral("socks")), proxy->ports().socks);
    EXPECT_EQ(test::await(proxy->checkSystemProxy(false)), Verification::right);

    // Traffic through the port the settings name: HTTP proxying and SOCKS5 both reach the site.
    const QString httpProxy = QStringLiteral("http://127.0.0.1:%1").arg(settingsPort(QStringLiteral("http")));
    // Three ways in, all through the one listener port: an ordinary proxy request, a tunnel forced
    // by -p, and SOCKS5 spoken to the same port, with the host name left for the proxy to resolve.
    EXPECT_EQ(fetch({QStringLiteral("-x"), httpProxy, website.url()}), QByteArray(Website::kBody));
    EXPECT_EQ(fetch({QStringLiteral("-p"), QStringLiteral("-x"), httpProxy, website.url()}), QByteArray(Website::kBody));
    EXPECT_EQ(fetch({QStringLiteral("--socks5-hostname"), QStringLiteral("127.0.0.1:%1").arg(proxy->ports().http), website.url()}),
              QByteArray(Website::kBody));

    // Remembered before the disconnect, so that the later check asks about the port the listener
    // really had.
    const int httpPort = proxy->ports().http;
    EXPECT_TRUE(test::await(proxy->disconnect()));
    EXPECT_EQ(proxy->state(), ProxyState::disconnected);
    EXPECT_EQ(mode(), QStringLiteral("'none'"));
    EXPECT_FALSE(accepts(httpPort));
    EXPECT_FALSE(accepts(proxy->ports().socks));
    EXPECT_TRUE(messages.isEmpty());
    // Notifications arrive in order, so once the last one is here the count below is final.
    ASSERT_TRUE(test::waitUntil([&] { return notified.back() == ProxyState::disconnected; }));
    // Connecting, connected, disconnecting, disconnected: each told once.
    EXPECT_EQ(notified.size(), 4u);
}

TEST_F(Engine, SmartModeServesThePacFileAndModesSwitchLive)
{
    useRealClient();
    const QString nodeUri = startNode();
    Website website;

    ASSERT_TRUE(connectTo(nodeUri, ProxyMode::smart)) << messages.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(mode(), QStringLiteral("'auto'"));
    // Strips the quotes gsettings puts around strings; with them the text would be no usable
    // address for curl and would not equal pacUrl().
    const QString pacUrl = gsettingsGet(kProxy, QStringLiteral("autoconfig-url")).remove(QLatin1Char('\''));
    ASSERT_TRUE(proxy->pacServer());
    EXPECT_EQ(pacUrl, proxy->pacServer()->pacUrl());
    const auto pac = fetch({pacUrl});
    ASSERT_TRUE(pac.has_value());
    EXPECT_TRUE(pac->contains("127.0.0.1:" + QByteArray::number(proxy->ports().socks))) << pac->left(400).constData();
    // The PAC file sends proxied sites to the client's SOCKS port.
    EXPECT_EQ(fetch({QStringLiteral("--socks5-hostname"), QStringLiteral("127.0.0.1:%1").arg(proxy->ports().socks), website.url()}),
              QByteArray(Website::kBody));
    EXPECT_EQ(fetch({QStringLiteral("-x"), QStringLiteral("http://127.0.0.1:%1").arg(proxy->ports().http), website.url()}),
              QByteArray(Website::kBody));

    // Read now because the switch to global mode removes the PAC server, after which there is no
    // object left to ask.
    const int pacPort = proxy->pacServer()->port();
    // Switches without a disconnect: the settings move from auto to manual and the PAC server
    // goes, while the check below still finds everything right for the new mode.
    EXPECT_TRUE(test::await(proxy->setMode(ProxyMode::all)));
    EXPECT_EQ(mode(), QStringLiteral("'manual'"));
    EXPECT_FALSE(proxy->pacServer());
    EXPECT_FALSE(accepts(pacPort));
    EXPECT_EQ(test::await(proxy->checkSystemProxy(false)), Verification::right);

    EXPECT_TRUE(test::await(proxy->setMode(ProxyMode::smart)));
    EXPECT_EQ(mode(), QStringLiteral("'auto'"));
    EXPECT_EQ(test::await(proxy->checkSystemProxy(false)), Verification::right);

    EXPECT_TRUE(test::await(proxy->disconnect()));
    EXPECT_EQ(mode(), QStringLiteral("'none'"));
    EXPECT_TRUE(messages.isEmpty());
}

// A taken HTTP port is no reason to fail: the listener moves to another one. What matters then is
// that the settings name the new port, since the desktop would otherwise send its traffic to the
// squatter.
TEST_F(Engine, TakenListenerPortFallsBackToASystemChosenOne)
{
    useRealClient();
    const QString nodeUri = startNode();
    Website website;
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    // The order is HTTP, PAC, SOCKS, so the squatter holds the HTTP slot only.
    proxy->setPorts({int(squatter.serverPort()), PortChooser::kFirstPort + 1, PortChooser::kFirstPort + 2});

    ASSERT_TRUE(connectTo(nodeUri, ProxyMode::all));
    EXPECT_NE(proxy->ports().http, int(squatter.serverPort()));
    EXPECT_EQ(settingsPort(QStringLiteral("http")), proxy->ports().http);
    EXPECT_EQ(settingsPort(QStringLiteral("https")), proxy->ports().http);
    EXPECT_EQ(fetch({QStringLiteral("-x"), QStringLiteral("http://127.0.0.1:%1").arg(settingsPort(QStringLiteral("http"))), website.url()}),
              QByteArray(Website::kBody));
}

// Unlike the HTTP port, a taken SOCKS port ends the attempt with 1031. If any answer on the port
// were taken as proof that the client is up, the engine would connect to the stranger, and the
// counter would show it.
TEST_F(Engine, TakenSocksPortFailsWithoutSendingTheOtherProgramAnything)
{
    useRealClient();
    const QString nodeUri = startNode();
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    int reached = 0;
    QObject::connect(&squatter, &QTcpServer::newConnection, [&] { ++reached; });
    proxy->setPorts({PortChooser::kFirstPort, PortChooser::kFirstPort + 1, int(squatter.serverPort())});

    EXPECT_FALSE(connectTo(nodeUri, ProxyMode::all));
    EXPECT_EQ(messages, QStringList{QStringLiteral("連線斷開:1031")});
    EXPECT_EQ(reached, 0);
    EXPECT_FALSE(squatter.hasPendingConnections());
    EXPECT_EQ(mode(), QStringLiteral("'none'"));
    EXPECT_FALSE(proxy->client().running());
}

TEST_F(Engine, LeftoverCleanUpEndsOnlyClientsWeStarted)
{
    useFakeClient();
    const QString client = resources + QLatin1Char('/') + proxy->clientName();
    // Each process gets a free port of its own, so the two do not compete for one and both are
    // running when the engine starts cleaning up.
    const auto startClient = [&](QProcess &process) {
        process.start(client, {QStringLiteral("-l"), QString::number(test::freePort())});
        ASSERT_TRUE(process.waitForStarted());
    };
    // A program of the same name that no run of ours started.
    QProcess stranger;
    startClient(stranger);
    // A client that an earlier run started and left behind when it died.
    QProcess orphan;
    startClient(orphan);
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished());
    ClientRecord earlierRun(ClientRecord::folder() + QStringLiteral("/%1-gone").arg(ended.processId()));
    // Being listed here is what sets the orphan apart: both processes run the same program file
    // under the same name, so neither could be singled out by its name.
    earlierRun.add(orphan.processId());

    ASSERT_TRUE(connectTo(ssrUri(4242, kPassword), ProxyMode::all)) << messages.join(QLatin1Char(' ')).toStdString();
    // The QProcess notices the end of its child through the event loop, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return orphan.state() == QProcess::NotRunning; }));
    EXPECT_FALSE(QFileInfo::exists(earlierRun.path()));
    EXPECT_EQ(stranger.state(), QProcess::Running);
    // Our own client is in our record while it runs, and out of it once stopped.
    const qint64 ours = proxy->client().process()->processId();
    // An entry pairs the process number with its start time, so a number that the system later
    // gives to another process does not match.
    EXPECT_TRUE(proxy->client().record().entries().contains(ClientRecord::Entry{ours, ClientRecord::startTime(ours)}));
    test::await(proxy->disconnect());
    EXPECT_TRUE(proxy->client().record().entries().isEmpty());
    stranger.kill();
    stranger.waitForFinished();
}

TEST_F(Engine, ClientGetsTheProfileWithThePasswordOffTheCommandLine)
{
    useFakeClient();
    // Password bytes that are not UTF-8 must arrive unchanged.
    const QByteArray password("p\xe9-\x01word", 8);
    // ssrUri adds the query unchanged, so both values are encoded here.
    const QByteArray query = "protoparam=" + b64("32:ab").toLatin1() + "&obfsparam=" + b64("cdn.example").toLatin1();
    ASSERT_TRUE(connectTo(ssrUri(4242, password, query), ProxyMode::all)) << messages.join(QLatin1Char(' ')).toStdString();

    const auto log = starts();
    ASSERT_EQ(log.size(), 1);
    // Byte 0x1E divides the arguments from the password, and 0x1F ends each argument.
    const QList<QByteArray> parts = log.first().split('\x1e');
    ASSERT_EQ(parts.size(), 2);
    // The -k option is followed by an empty argument, seen as two 0x1F in a row. The literals are
    // split after some escapes because a hex escape swallows every hex digit behind it: "\x1f"
    // directly followed by 127 or aes would be read as one longer escape.
    const QByteArray expected = "-s\x1f" "127.0.0.1\x1f-p\x1f" "4242\x1f-k\x1f\x1f-m\x1f" "aes-256-cfb\x1f-O\x1forigin\x1f-G\x1f" "32:ab\x1f"
                                "-o\x1fplain\x1f-g\x1f" "cdn.example\x1f-b\x1f" "127.0.0.1\x1f-l\x1f"
        + QByteArray::number(proxy->ports().socks) + "\x1f";
    EXPECT_EQ(parts[0], expected);
    EXPECT_EQ(parts[1], password);
}

// Each stage of connecting is made to fail in turn on the same engine, so anything left over from
// one attempt would disturb the next. The codes tell the stages apart: 1030 for the text, 1031 for
// the client, 10331 for a missing helper and 10332 for one that fails.
TEST_F(Engine, FailuresUndoEverythingAndSayWhy)
{
    // Unparsable text.
    useFakeClient();
    EXPECT_FALSE(connectTo(QStringLiteral("ssr://not a profile"), ProxyMode::all));
    EXPECT_EQ(messages, QStringList{QStringLiteral("連線斷開:1030")});
    EXPECT_EQ(proxy->state(), ProxyState::disconnected);
    // The text is refused before any client is launched.
    EXPECT_TRUE(starts().isEmpty());

    // A client that cannot start.
    messages.clear();
    QFile::remove(resources + QLatin1Char('/') + proxy->clientName());
    EXPECT_FALSE(connectTo(ssrUri(4242, kPassword), ProxyMode::all));
    EXPECT_EQ(messages, QStringList{QStringLiteral("連線斷開:1031")});
    EXPECT_FALSE(proxy->proxyServer());

    // The helper is missing: the dialog is asked for, and nothing stays behind.
    useFakeClient();
    messages.clear();
    // Kept so that the later attempts can get the working helper back.
    const QString installedHelper = proxy->helperPath();
    proxy->setHelperPath(resources + QStringLiteral("/no-helper-here"));
    // Smart mode, so that there is a PAC server as well whose absence afterwards means something.
    EXPECT_FALSE(connectTo(ssrUri(4242, kPassword), ProxyMode::smart));
    EXPECT_EQ(messages, QStringList{QStringLiteral("連線斷開:10331")});
    EXPECT_GE(helperMissing, 1);
    EXPECT_FALSE(proxy->proxyServer());
    EXPECT_FALSE(proxy->pacServer());
    EXPECT_FALSE(proxy->client().running());
    EXPECT_FALSE(accepts(proxy->ports().http));
    proxy->setHelperPath(installedHelper);

    // The helper fails (no settings store to write to).
    messages.clear();
    // Child processes inherit this variable, so the helper sees the changed backend. It is put
    // back before anything is asserted, because mode() also runs gsettings with it and would
    // otherwise look in the wrong store.
    qputenv("GSETTINGS_BACKEND", "memory");
    const bool connected = connectTo(ssrUri(4242, kPassword), ProxyMode::all);
    qputenv("GSETTINGS_BACKEND", "keyfile");
    EXPECT_FALSE(connected);
    EXPECT_EQ(messages, QStringList{QStringLiteral("連線斷開:10332")});
    EXPECT_EQ(mode(), QStringLiteral("'none'"));
    EXPECT_EQ(proxy->state(), ProxyState::disconnected);

    // After all that, a good attempt still works.
    messages.clear();
    EXPECT_TRUE(connectTo(ssrUri(4242, kPassword), ProxyMode::all));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Engine, SettingsChangedBehindOurBackAreRepairedByTheTick)
{
    useFakeClient();
    // Set before connecting and far shorter than the waits below, so many ticks fit into each of
    // them.
    proxy->setStatusInterval(std::chrono::milliseconds(200));
    ASSERT_TRUE(connectTo(ssrUri(4242, kPassword), ProxyMode::all));

    gsettingsSet(kProxy, QStringLiteral("mode"), QStringLiteral("none"));
    // Passing false asks for a verdict only, which leaves the repair to the tick. A changed mode
    // shows as a flag mismatch; a changed port under the right mode, as further down, shows as
    // differing values.
    EXPECT_EQ(test::await(proxy->checkSystemProxy(false)), Verification::flagsMismatch);
    EXPECT_TRUE(test::waitUntil([] { return mode() == QStringLiteral("'manual'"); }, 10000));

    gsettingsSet(kProxy + QStringLiteral(".socks"), QStringLiteral("port"), QStringLiteral("1"));
    EXPECT_EQ(test::await(proxy->checkSystemProxy(false)), Verification::valuesDiffer);
    EXPECT_TRUE(test::waitUntil([&] { return settingsPort(QStringLiteral("socks")) == proxy->ports().socks; }, 10000));
    EXPECT_EQ(proxy->state(), ProxyState::connected);
    EXPECT_TRUE(messages.isEmpty());
}

namespace {

using test::manual;
using test::settingsOf;

// Settings as this desktop cannot hold them (all manual proxies and the
// automatic one on at once), or as a failed read would give them.
class ScriptedStore : public SystemProxyStore {
public:
    // An empty name stands for a desktop without a store, in which case there is nothing to check.
    QString name = QStringLiteral("scripted");
    SystemProxySettings settings;
    // Copies: co_return would move a member away.
    QCoro::Task<QString> serviceName() override { co_return QString(name); }
    QCoro::Task<SystemProxySettings> read(QString) override { co_return SystemProxySettings(settings); }
};

const AutomaticProxy kAutoOff{false, QString()};
const AutomaticProxy kAutoOn{true, QStringLiteral("http://127.0.0.1:1/gfwlist.pac")};

} // namespace

// The checks read the scripted store while the helper goes on writing the real settings. That
// separation lets a test claim any state for the desktop and still see in GSettings whether a
// repair took place.
TEST_F(Engine, VerificationCodes)
{
    useFakeClient();
    ASSERT_TRUE(connectTo(ssrUri(4242, kPassword), ProxyMode::all));
    auto store = std::make_unique<ScriptedStore>();
    // The engine takes ownership in the next step; this pointer stays usable because the test
    // installs no other store and the engine lives until TearDown.
    ScriptedStore *scripted = store.get();
    proxy->setSystemProxyStore(std::move(store));

    const int http = proxy->ports().http;
    const int socks = proxy->ports().socks;
    struct Case {
        const char *name;
        QString service;
        SystemProxySettings settings;
        Verification result;
    };
    const Case cases[] = {
        {"right", "s", settingsOf(manual(true, socks), manual(true, http), manual(true, http), kAutoOff), Verification::right},
        {"no store: nothing to check", "", {}, Verification::right},
        {"socks unreadable", "s", settingsOf({}, manual(true, http), manual(true, http), kAutoOff), Verification::socksUnreadable},
        {"web unreadable", "s", settingsOf(manual(true, socks), {}, manual(true, http), kAutoOff), Verification::webUnreadable},
        {"secure web unreadable", "s", settingsOf(manual(true, socks), manual(true, http), {}, kAutoOff),
         Verification::secureWebUnreadable},
        {"automatic unreadable", "s", settingsOf(manual(true, socks), manual(true, http), manual(true, http), {}),
         Verification::automaticUnreadable},
        {"all on at once (b = 8)", "s", settingsOf(manual(true, socks), manual(true, http), manual(true, http), kAutoOn),
         Verification::flagsMismatch},
        {"one manual proxy off", "s", settingsOf(manual(true, socks), manual(false, http), manual(true, http), kAutoOff),
         Verification::flagsMismatch},
        {"automatic instead of global", "s", settingsOf(manual(false, socks), manual(true, http), manual(true, http), kAutoOn),
         Verification::flagsMismatch},
        {"wrong port", "s", settingsOf(manual(true, socks + 1), manual(true, http), manual(true, http), kAutoOff),
         Verification::valuesDiffer},
        {"wrong server", "s", settingsOf(manual(true, socks), manual(true, http, QStringLiteral("10.0.0.1")), manual(true, http), kAutoOff),
         Verification::valuesDiffer},
    };
    // Only the scripted answers change between rows, and false keeps the engine from repairing, so
    // the rows do not influence each other.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scripted->name = c.service;
        scripted->settings = c.settings;
        EXPECT_EQ(test::await(proxy->checkSystemProxy(false)), c.result);
    }

    // A repairing check rewrites b = 8 as global (the real settings get it).
    gsettingsSet(kProxy, QStringLiteral("mode"), QStringLiteral("none"));
    scripted->name = QStringLiteral("s");
    scripted->settings = settingsOf(manual(true, socks), manual(true, http), manual(true, http), kAutoOn);
    EXPECT_EQ(test::await(proxy->checkSystemProxy(true)), Verification::right);
    EXPECT_EQ(mode(), QStringLiteral("'manual'"));
    // Early failures are never repaired.
    scripted->settings.socks.reset();
    // An empty value means the setting could not be read; even with repairing allowed the verdict
    // stays the same.
    EXPECT_EQ(test::await(proxy->checkSystemProxy(true)), Verification::socksUnreadable);
    // A missing helper cannot repair.
    scripted->settings = settingsOf(manual(true, socks), manual(false, http), manual(true, http), kAutoOff);
    const QString installedHelper = proxy->helperPath();
    proxy->setHelperPath(resources + QStringLiteral("/no-helper-here"));
    EXPECT_EQ(test::await(proxy->checkSystemProxy(true)), Verification::repairHelperMissing);
    proxy->setHelperPath(installedHelper);
    // Once disconnected, a late check says so.
    test::await(proxy->disconnect());
    // These settings match the connection in every point, so the verdict can only come from the
    // engine's state.
    scripted->settings = settingsOf(manual(true, socks), manual(true, http), manual(true, http), kAutoOff);
    EXPECT_EQ(test::await(proxy->checkSystemProxy(true)), Verification::disconnected);
}

// The verification outcomes reach the user as the codes of the failure table.
TEST_F(Engine, FailedVerificationAtConnectNamesItsCode)
{
    useFakeClient();
    struct Case {
        SystemProxySettings settings;
        const char *text;
    };
    // The connection's own ports are known only once connected; wrong ones do for these.
    const Case cases[] = {
        {settingsOf({}, manual(true, 1), manual(true, 1), kAutoOff), "連線斷開:10341"},
        {settingsOf(manual(true, 1), {}, manual(true, 1), kAutoOff), "連線斷開:10342"},
        {settingsOf(manual(true, 1), manual(true, 1), {}, kAutoOff), "連線斷開:10343"},
        {settingsOf(manual(true, 1), manual(true, 1), manual(true, 1), {}), "連線斷開:10344"},
        {settingsOf(manual(false, 1), manual(true, 1), manual(true, 1), kAutoOff), "連線斷開:10346"},
        {settingsOf(manual(true, 1), manual(true, 1), manual(true, 1), kAutoOff), "連線斷開:10347"},
    };
    // Unreadable entries are reported first, then flags, then values. Every row has the wrong port
    // 1, yet the row with SOCKS off gives 10346 for its flags; only the last row, with everything
    // readable and the flags right, gets as far as 10347.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        auto store = std::make_unique<ScriptedStore>();
        store->settings = c.settings;
        proxy->setSystemProxyStore(std::move(store));
        messages.clear();
        EXPECT_FALSE(connectTo(ssrUri(4242, kPassword), ProxyMode::all));
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(proxy->state(), ProxyState::disconnected);
        // Read from the real settings, not the scripted ones: the failed attempt must leave the
        // desktop switched off.
        EXPECT_EQ(mode(), QStringLiteral("'none'"));
    }
}

// One first start plus ten restarts makes eleven. The kill uses up the first restart; starts two
// to ten find the crash count and exit, using nine more; the eleventh finds no crashes left and
// stays up with the budget at 0. The count must be written before the kill, or the second client
// would already stay up.
TEST_F(Engine, CrashingClientIsRestartedWithinItsBudget)
{
    useFakeClient();
    ASSERT_TRUE(connectTo(ssrUri(4242, kPassword), ProxyMode::all));
    ASSERT_EQ(starts().size(), 1);

    // Ten crashes (one by a signal from outside, nine exits) are absorbed.
    setCrashes(9);
    ::kill(pid_t(proxy->client().process()->processId()), SIGKILL);
    // The eleventh client is up once the supervisor has seen it start.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The log is written by the child itself and can be ahead of what the supervisor
            // knows, so its length alone does not show that the last client is being watched.
            return starts().size() == 11 && proxy->client().restartsLeft() == 0 && proxy->client().running()
                   && proxy->client().process()->state() == QProcess::Running;
        },
        15000))
        << starts().size();
    EXPECT_EQ(proxy->state(), ProxyState::connected);
    ASSERT_TRUE(proxy->client().running());
    EXPECT_EQ(proxy->client().process()->state(), QProcess::Running);
    EXPECT_EQ(proxy->client().restartsLeft(), 0);
    EXPECT_TRUE(messages.isEmpty());

    // The eleventh ends the connection.
    ::kill(pid_t(proxy->client().process()->processId()), SIGKILL);
    ASSERT_TRUE(test::waitUntil([&] { return proxy->state() == ProxyState::disconnected; }, 15000));
    // With no restart left the loss of the client becomes the user's business: one message, no
    // twelfth start, and settings switched off.
    EXPECT_EQ(messages, QStringList{QStringLiteral("連線斷開:1022")});
    EXPECT_EQ(starts().size(), 11);
    EXPECT_EQ(mode(), QStringLiteral("'none'"));
}

TEST_F(Engine, StoppingTheClientNeverRestartsIt)
{
    useFakeClient();
    ASSERT_TRUE(connectTo(ssrUri(4242, kPassword), ProxyMode::all));
    // Taken before the disconnect, since a QProcess no longer gives the number once its child has
    // ended.
    const qint64 pid = proxy->client().process()->processId();
    test::await(proxy->disconnect());
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child still
    // counts until it has been reaped, so success here also means its exit was collected.
    ASSERT_TRUE(test::waitUntil([&] { return ::kill(pid_t(pid), 0) == -1; }));  // gone
    // Whatever its end queued (a restart would be) has run.
    ASSERT_TRUE(test::waitForQueuedWork());
    EXPECT_EQ(starts().size(), 1);
    EXPECT_EQ(proxy->client().restartsLeft(), ClientSupervisor::kRestartBudget);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Engine, DisconnectWhileConnectingHasNoEffect)
{
    useFakeClient();
    bool done = false;
    bool result = false;
    // The attempt runs up to its first suspension inside this call, which is why the state is
    // already connecting on return. The callback writes to local variables by reference, so the
    // test has to wait for it before it ends.
    QCoro::connect(proxy->connect(ssrUri(4242, kPassword), ProxyMode::all), proxy.get(), [&](bool r) {
        result = r;
        done = true;
    });
    ASSERT_EQ(proxy->state(), ProxyState::connecting);
    // The call reports success, yet the attempt goes on and still ends connected.
    EXPECT_TRUE(test::await(proxy->disconnect()));
    EXPECT_EQ(proxy->state(), ProxyState::connecting);
    // A second connect is refused meanwhile.
    EXPECT_FALSE(test::await(proxy->connect(ssrUri(4242, kPassword), ProxyMode::all)));
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 20000));
    EXPECT_TRUE(result);
    EXPECT_EQ(proxy->state(), ProxyState::connected);
}

TEST_F(Engine, ExpiredProfileDisconnectsQuietlyAtTheNextTick)
{
    useFakeClient();
    // The profile lasts one second, so the first tick after 1500 ms already finds it expired.
    // Expiry is an ordinary end: the settings go off, but unlike a lost client it produces no
    // message.
    proxy->setStatusInterval(std::chrono::milliseconds(1500));
    ASSERT_TRUE(connectTo(ssrUri(4242, kPassword, "duration=" + b64("1").toLatin1()), ProxyMode::all));
    ASSERT_TRUE(test::waitUntil([&] { return proxy->state() == ProxyState::disconnected; }, 10000));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(mode(), QStringLiteral("'none'"));
}

TEST_F(Engine, SameTextKeepsTheProfileAndItsClock)
{
    useFakeClient();
    const QString uri = ssrUri(4242, kPassword, "duration=" + b64("3600").toLatin1());
    ASSERT_TRUE(connectTo(uri, ProxyMode::all));
    // Kept to compare identity, not content. A new profile could happen to get the same address,
    // so the remaining time is checked as well: a fresh one would start again at 3600.
    const Profile *first = proxy->profile();
    // Its clock has moved on before the same text comes again.
    ASSERT_TRUE(test::waitUntil([&] { return proxy->profile()->duration() < 3600; }));
    ASSERT_TRUE(connectTo(uri, ProxyMode::all));
    EXPECT_EQ(proxy->profile(), first);
    EXPECT_LT(proxy->profile()->duration(), 3600);
}

// Port choice against the real lsof listing and the user's settings (the rules
// themselves have their own table in PortChooserTest).
TEST_F(Engine, PortSelection)
{
    auto &settings = SettingService::instance();
    // A value of 0 means that the user has chosen no port for that slot.
    const auto userPorts = [&](int http, int socks) {
        test::await(settings.setInt(QLatin1String(SettingKeys::kHttpPort), http));
        test::await(settings.setInt(QLatin1String(SettingKeys::kSocksPort), socks));
    };
    // In the order HTTP, PAC, SOCKS, which the expected lists below follow.
    const auto ports = [&] { return std::vector<int>{proxy->ports().http, proxy->ports().pac, proxy->ports().socks}; };

    // Nothing listens at all: lsof prints nothing and the ports stay, whatever the user set.
    userPorts(8080, 0);
    EXPECT_EQ(test::await(proxy->fetchPorts()), PortChooser::Outcome::kept);
    EXPECT_EQ(ports(), (std::vector<int>{12343, 12344, 12345}));

    QTcpServer taken;
    // Now something listens, so a choice is made: HTTP takes the user's 8080, while PAC and SOCKS
    // have no user port and stay at 12344 and 12345.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 12343));
    EXPECT_EQ(test::await(proxy->fetchPorts()), PortChooser::Outcome::chosen);
    EXPECT_EQ(ports(), (std::vector<int>{8080, 12344, 12345}));
    taken.close();

    QTcpServer elsewhere;
    // Some listener has to exist, or lsof would print nothing again and the old 8080 would be kept
    // instead of the defaults coming back.
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost, 0));
    userPorts(0, 0);
    EXPECT_EQ(test::await(proxy->fetchPorts()), PortChooser::Outcome::chosen);
    EXPECT_EQ(ports(), (std::vector<int>{12343, 12344, 12345}));

    // User ports are never handed to another slot.
    userPorts(12344, 12343);
    EXPECT_EQ(test::await(proxy->fetchPorts()), PortChooser::Outcome::chosen);
    // The user holds 12344 for HTTP and 12343 for SOCKS, so PAC, which had 12344, has to move on
    // to 12345.
    EXPECT_EQ(ports(), (std::vector<int>{12344, 12345, 12343}));
    // The setting service is shared by the process, so the user ports are cleared for the tests
    // that follow.
    userPorts(0, 0);
}

// Settings are cleared only if they look like the engine's own and nothing answers on their port.
// The rows vary one condition at a time: the live listener saves the global settings, and a PAC
// address that differs only in its file name is left alone although its port is just as dead.
TEST_F(Engine, StaleSettingsFromAnEarlierRunAreSwitchedOffAtStartUp)
{
    struct Case {
        const char *name;
        QStringList helperArguments;
        bool listening;
        bool cleared;
    };
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString live = QString::number(listener.serverPort());
    const QString dead = QString::number(test::freePort());
    const Case cases[] = {
        {"global, nothing listens", {"-m", "global", "-p", dead, "-r", dead}, false, true},
        {"auto, nothing listens", {"-m", "auto", "-u", "http://127.0.0.1:" + dead + "/gfwlist.pac"}, false, true},
        {"global, listener alive", {"-m", "global", "-p", live, "-r", live}, true, false},
        {"someone else's PAC file", {"-m", "auto", "-u", "http://127.0.0.1:" + dead + "/proxy.pac"}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runHelper(c.helperArguments), 0);
        // Remembered because it differs by row, manual or auto, and must be found unchanged where
        // nothing is to be cleared.
        const QString before = mode();
        // The start-up of a fresh controller does the check by itself.
        HttpProxy fresh;
        // Uses this run's client name, so the second engine's clean-up also stays away from
        // clients of other runs.
        fresh.setClientName(proxy->clientName());
        if (c.cleared) {
            EXPECT_TRUE(test::waitUntil([] { return mode() == QStringLiteral("'none'"); }, 10000));
        } else {
            // That nothing changes cannot be waited for, so the check is called directly; false
            // says it switched nothing off.
            EXPECT_FALSE(test::await(fresh.clearStaleSystemProxy()));
            EXPECT_EQ(mode(), before);
        }
    }
}
