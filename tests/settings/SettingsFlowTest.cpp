// The settings screens on the real window against the development services,
// a real local client, helper and node: mode and port changes on a live
// connection, rules that reach the served PAC script, the dark theme across
// a restart. With TIRO_SCREENSHOT_DIR set (and a real display) the screens
// are kept as pictures in both themes.
#include "ConnectingAppFixture.h"

#include "support/DevStack.h"
#include "support/ScreenWaits.h"
#include "support/Website.h"

#include "controllers/ConnectController.h"
#include "controllers/HomeController.h"
#include "controllers/PortScreen.h"
#include "controllers/SettingsController.h"
#include "controllers/SmartUrlController.h"
#include "controllers/SmartUrlStrategy.h"
#include "kit/Messenger.h"
#include "kit/Theme.h"
#include "proxy/HttpProxy.h"
#include "proxy/Profile.h"
#include "proxy/server/UserRules.h"
#include "rpc/NodeProxy.h"
#include "services/NodeService.h"
#include "services/UserService.h"
#include "services/VpnService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

#include <QFile>
#include <QJSEngine>
#include <QProcess>
#include <QQuickItem>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

const QString kProxy = QStringLiteral("org.gnome.system.proxy");

// Starts the tool anew for each call, so it reads what is stored at that time. The wait blocks
// this thread, so a change the application is still making goes on between two calls, not during
// one. Strings keep the single quotes the tool prints.
QString gsettingsGet(const QString &schema, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString desktopMode()
{
    return gsettingsGet(kProxy, QStringLiteral("mode"));
}

// Each protocol has a child schema: "http" reads org.gnome.system.proxy.http. Numbers are printed
// without quotes, so toInt() can take them directly; output that is no number gives 0.
int desktopPort(const char *child)
{
    return gsettingsGet(kProxy + QLatin1Char('.') + QLatin1String(child), QStringLiteral("port")).toInt();
}

// The quotes are removed because the address is handed to curl as it is.
QString pacUrl()
{
    return gsettingsGet(kProxy, QStringLiteral("autoconfig-url")).remove(QLatin1Char('\''));
}

// curl's output without blocking the loop that serves the proxy; none when it failed.
std::optional<QByteArray> fetch(const QStringList &arguments)
{
    QProcess curl;
    // curl gives up after 15 seconds, before the 20 seconds of the wait below, so a stuck transfer
    // ends with curl's own error code. Error texts go to its standard error and don't mix with the
    // returned body.
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("15")} + arguments);
    if (!test::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20000) || curl.exitCode() != 0)
        return std::nullopt;
    return curl.readAllStandardOutput();
}

bool accepts(int port)
{
    // Blocking is harmless here even for a port served by this process: the system completes the
    // connection for a listening socket without the event loop.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(1000);
}

// A port nobody holds at the moment.
int freePort()
{
    // The probe closes when the function returns, which releases the port for the application to
    // take.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString route()
{
    return Navigator::instance().currentRouteName();
}

// Read anew for each use, since the top of the stack changes with navigation. The result is null
// when the top object is no visual item, which the callers check.
QQuickItem *topPage()
{
    return qobject_cast<QQuickItem *>(Navigator::instance().stack().back().object);
}

template <class T>
T *screenObject()
{
    QQuickItem *page = topPage();
    return page ? page->findChild<T *>() : nullptr;
}

// The items under an item, by name, through the visual tree (views make
// their delegates children of the view's items, not of the page).
void collect(QQuickItem *under, const QString &name, QList<QQuickItem *> &found)
{
    // Goes depth first and reports an item before its children, so of nested items with the same
    // name the outer one comes first.
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        collect(child, name, found);
    }
}

// A list of the items at this moment. Waits call it again in each round to see cards that were
// created meanwhile.
QList<QQuickItem *> items(const char *name)
{
    QList<QQuickItem *> found;
    if (QQuickItem *page = topPage())
        collect(page, QLatin1String(name), found);
    return found;
}

// Null when the top page has no such item, so it also serves as a test for whether an item is
// there yet.
QQuickItem *item(const char *name)
{
    const QList<QQuickItem *> found = items(name);
    return found.isEmpty() ? nullptr : found.constFirst();
}

// A click in the middle of a visible item, as the user makes it.
bool tap(const char *name)
{
    QQuickItem *target = item(name);
    if (!target || !target->isVisible() || !test::waitUntilSettled())
        return false;
    // Worked out after the screen has settled: during a page transition the item would be
    // somewhere else by the time the click arrives.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    // The click goes to the window at that point, so it reaches what lies there, as a real one
    // would. The true below says that it was sent, not that it had an effect; callers wait for the
    // effect themselves.
    QTest::mouseClick(Navigator::instance().window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// Types into the text field of an input as the user does (the field replaces its text).
bool type(const char *input, const QString &text)
{
    // Inputs wrap their field, so the field is looked up inside the named item, and a missing
    // input or field gives false.
    QQuickItem *field = item(input) ? item(input)->findChild<QQuickItem *>(QStringLiteral("textField")) : nullptr;
    if (!field)
        return false;
    // Keys are sent to the window and reach the item with the focus. With everything selected the
    // first key replaces the old text: typing 9050 over 1080 gives 9050 and not 10809050.
    field->forceActiveFocus();
    QMetaObject::invokeMethod(field, "selectAll");
    // One key per character, by way of Latin-1, so this suits the digits and ASCII domains of the
    // tests but not Chinese text.
    for (const QChar c : text)
        QTest::keyClick(Navigator::instance().window(), c.toLatin1());
    // Comparing at the end catches a field that refused or changed a character.
    return field->property("text").toString() == text;
}

// Reads what the user sees in the row and not the setting behind it. A missing row or label gives
// an empty text, so the comparison fails instead of the test crashing.
QString rowValue(const char *row)
{
    QQuickItem *target = item(row);
    QQuickItem *value = target ? target->findChild<QQuickItem *>(QStringLiteral("rowValue")) : nullptr;
    return value ? value->property("text").toString() : QString();
}

// A missing row gives an invalid colour, which equals no theme colour.
QColor rowValueColour(const char *row)
{
    QQuickItem *target = item(row);
    QQuickItem *value = target ? target->findChild<QQuickItem *>(QStringLiteral("rowValue")) : nullptr;
    return value ? value->property("color").value<QColor>() : QColor();
}

// Asked for at each use, as the value belongs to the theme that is set at the time.
QColor primary()
{
    return Theme::instance().value(QStringLiteral("primary")).value<QColor>();
}

// The route is compared right after the push, so it has to change at once; just the animation is
// waited for.
bool openAndSettle(const QString &name, const QVariantMap &arguments = {})
{
    Navigator::instance().pushNamed(name, arguments);
    return route() == name && test::waitUntilSettled();
}

void screenshot(const QString &name)
{
    // Without the variable nothing is waited for or drawn, so normal runs lose no time here. The
    // theme in use goes into the name: "settings" becomes settings-light.png or settings-dark.png,
    // which lets both themes use the same calls.
    const QString dir = qEnvironmentVariable("TIRO_SCREENSHOT_DIR");
    if (dir.isEmpty() || !test::waitUntilSettled())
        return;
    Navigator::instance().window()->grabWindow().save(
        dir + QLatin1Char('/') + name + (Theme::instance().dark() ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
}

// Adds the rule files, the theme and a live connection to the connecting application. The
// development services run once for the whole suite, while the application starts anew for each
// test.
class SettingsFlow : public test::ConnectingAppFixture {
protected:
    static void SetUpTestSuite() { startServices(QStringLiteral("settings-devserver"), QStringLiteral("trse")); }

    void SetUp() override
    {
        // Removed before the base class starts the application, so rules written by an earlier
        // test can't be loaded into this one.
        QFile::remove(UserRules::filePath(UserRules::direct));
        QFile::remove(UserRules::filePath(UserRules::proxy));
        test::ConnectingAppFixture::SetUp();
        // The start-up screen hands over first; it would replace what the test opens.
        ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/welcome"); }, 10000)) << route().toStdString();
    }
    void TearDown() override
    {
        // The theme is shared by the whole process, and the tests expect to begin with the light
        // one.
        Theme::instance().setDark(false);
        test::ConnectingAppFixture::TearDown();
    }

    static void signInAndGoHome()
    {
        test::signIn(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"), QStringLiteral("fp-settings"));
        // Replacing the whole stack takes the welcome screen away too, so nothing below the home
        // page can act on the sign-in.
        Navigator::instance().replaceAll(QStringLiteral("/home"));
        ASSERT_TRUE(ConnectController::find());
        // The plan is loaded in the background after the sign-in; the later steps need it to be
        // there.
        ASSERT_TRUE(test::waitUntil([] { return UserService::instance().currentPlan().has_value(); }, 15000));
        settleHome();
    }

    // Home loads the rest and may announce new coupons: close that before going on.
    static void settleHome()
    {
        // Three waits, each for what the one before can leave open: the plan comparison has
        // arrived, no request is still running, and what the answers queued has been done. Only
        // then is it certain whether a dialog has come up. Looked at earlier, it could still open
        // over the screen a test works on.
        ASSERT_TRUE(test::waitUntil([] { return HomeController::find() && !HomeController::find()->planCompare().isEmpty(); }, 15000));
        ASSERT_TRUE(test::waitUntil([] { return Jrpc::callsInFlight() == 0; }, 15000));
        ASSERT_TRUE(test::waitForQueuedWork());
        // The dialog is there on some runs and not on others, so it is closed if present and not
        // required.
        if (Navigator::instance().isCurrentDialog())
            Navigator::instance().back(false);
        ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/home"); }));
    }

    // Signs in and connects through the recommended node, which gets a real server.
    void connectLive()
    {
        signInAndGoHome();
        const std::optional<Node> recommended = test::await(NodeProxy::instance().recommended());
        ASSERT_TRUE(recommended);
        // The application must have chosen the same node before the server is started, otherwise
        // the server would be set up for one node and the connection go to another.
        ASSERT_TRUE(test::waitUntil([&] { return NodeService::instance().current().id == recommended->id; }));
        // Fetches the link for that node and starts a local server from its parsed values, so that
        // port, password and cipher fit what the application will connect with.
        const QJsonObject profile = test::await(NodeProxy::instance().acquire(recommended->id, recommended->nodeId));
        const std::optional<Profile> parsed = Profile::parse(profile.value("uri").toString());
        ASSERT_TRUE(parsed);
        node = std::make_unique<test::NodeServer>(*parsed);
        ASSERT_TRUE(node->waitUntilUp());
        // This call toggles the connection. It turns it on here because nothing is connected yet
        // after the sign-in.
        ASSERT_TRUE(test::await(ConnectController::find()->switchVpn()));
        ASSERT_TRUE(test::waitUntil([] { return VpnService::instance().isConnected(); }, 10000));
    }

    // A reference to the running proxy's ports, which change with a rebuild. Tests that compare
    // old and new keep the old number in a variable of their own.
    static const PortChooser::Ports &livePorts() { return VpnService::instance().httpProxy()->ports(); }

    // Waits until a rebuilt connection is up again.
    static bool reconnected()
    {
        // Both are asked because the old connection can still count as connected while its renewal
        // is under way. Callers wait for the edit screen to close first, so the change has been
        // handed over by then.
        return test::waitUntil([] { return VpnService::instance().isConnected() && !VpnService::instance().renewing(); }, 20000);
    }

    // Fetches the test site through the HTTP port. A failed transfer gives no value, which differs
    // from the expected body, so callers need no separate check.
    std::optional<QByteArray> throughHttpPort(int port) const
    {
        return fetch({QStringLiteral("-x"), QStringLiteral("http://127.0.0.1:%1").arg(port), website.url()});
    }
    // Host names are passed on to the proxy and not resolved by curl, so the lookup takes the
    // proxied way as well.
    std::optional<QByteArray> throughSocksPort(int port) const
    {
        return fetch({QStringLiteral("--socks5-hostname"), QStringLiteral("127.0.0.1:%1").arg(port), website.url()});
    }

    std::unique_ptr<test::NodeServer> node;
    test::Website website;
};

} // namespace

TEST_F(SettingsFlow, ModeSwitchOnScreenChangesTheLiveDesktopSettings)
{
    connectLive();
    // No mode was chosen before this, so it also shows that a connection starts in global mode.
    ASSERT_EQ(desktopMode(), QStringLiteral("'manual'"));
    ASSERT_TRUE(openAndSettle(QStringLiteral("/settings")));
    SettingsController &settings = *SettingsController::find();

    // Global mode: both port rows show the running proxy's ports, in the primary colour.
    EXPECT_EQ(rowValue("httpPortRow"), QString::number(livePorts().http));
    EXPECT_EQ(rowValue("socksPortRow"), QString::number(livePorts().socks));
    // The primary colour marks a number as the port in use and not just the stored setting, which
    // is still automatic.
    EXPECT_EQ(rowValueColour("httpPortRow"), primary());
    screenshot(QStringLiteral("settings"));

    // The row toggles: to smart, the desktop uses the PAC file at once.
    ASSERT_TRUE(tap("smartRow"));
    ASSERT_TRUE(test::waitUntil([&] { return settings.smartMode(); }));
    // The setting changes first and the desktop follows, so the desktop is polled for and not read
    // once.
    EXPECT_TRUE(test::waitUntil([] { return desktopMode() == QStringLiteral("'auto'"); }));
    EXPECT_EQ(SettingService::instance().getInt(QLatin1String(SettingKeys::kProxyMode)), 1);
    // The address is taken from the desktop settings, as a browser would find it, so address and
    // served script are checked together.
    const auto pac = fetch({pacUrl()});
    ASSERT_TRUE(pac);
    EXPECT_TRUE(pac->contains("SOCKS5 127.0.0.1:" + QByteArray::number(livePorts().socks)));
    // curl does not run PAC scripts, so the port named in the script is tried directly.
    EXPECT_EQ(throughSocksPort(livePorts().socks), QByteArray(test::Website::kBody));
    // In smart mode the HTTP row shows the setting, not the live port.
    EXPECT_EQ(rowValue("httpPortRow"), QStringLiteral("自動"));
    // The script sends traffic to the SOCKS port, so that row keeps showing the live number in
    // smart mode.
    EXPECT_EQ(rowValue("socksPortRow"), QString::number(livePorts().socks));

    // Tapping the global row goes back.
    ASSERT_TRUE(tap("globalRow"));
    ASSERT_TRUE(test::waitUntil([&] { return !settings.smartMode(); }));
    EXPECT_TRUE(test::waitUntil([] { return desktopMode() == QStringLiteral("'manual'"); }));
    // Going back must also restore the port, not the mode alone, or programs would be sent to an
    // old address.
    EXPECT_EQ(desktopPort("http"), livePorts().http);
    EXPECT_EQ(throughHttpPort(livePorts().http), QByteArray(test::Website::kBody));
    EXPECT_EQ(SettingService::instance().getInt(QLatin1String(SettingKeys::kProxyMode)), 0);
    // The switch both ways happens on the running connection, which has to be up at the end.
    EXPECT_TRUE(VpnService::instance().isConnected());
}

TEST_F(SettingsFlow, PortChangesRebuildTheLiveConnection)
{
    connectLive();
    ASSERT_TRUE(openAndSettle(QStringLiteral("/settings")));

    // The HTTP port: custom, typed, confirmed.
    const int oldHttp = livePorts().http;
    // A port known to be free, so the save can't be refused because another program holds it.
    const int newHttp = freePort();
    ASSERT_TRUE(tap("httpPortRow"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings/http_port"); }));
    ASSERT_TRUE(tap("customTile"));
    // The input field appears after the custom choice is made, so typing has to wait for it.
    ASSERT_TRUE(test::waitUntil([] { return item("portInput") != nullptr; }));
    ASSERT_TRUE(type("portInput", QString::number(newHttp)));
    screenshot(QStringLiteral("http-port"));
    ASSERT_TRUE(tap("confirmButton"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings"); }, 20000));
    // The screen has closed by now, but the rebuild may still run; the ports are read when it is
    // over.
    ASSERT_TRUE(reconnected());
    EXPECT_EQ(livePorts().http, newHttp);
    EXPECT_EQ(SettingService::instance().getInt(QLatin1String(SettingKeys::kHttpPort)), newHttp);
    EXPECT_EQ(desktopPort("http"), newHttp);
    // HTTP and HTTPS share one local port, so both desktop entries have to move together.
    EXPECT_EQ(desktopPort("https"), newHttp);
    EXPECT_EQ(throughHttpPort(newHttp), QByteArray(test::Website::kBody));
    // The old listener has to be gone: a rebuild that left it open would serve on two ports.
    EXPECT_FALSE(accepts(oldHttp));
    EXPECT_TRUE(test::waitUntil([&] { return rowValue("httpPortRow") == QString::number(newHttp); }));

    // The SOCKS port.
    const int oldSocks = livePorts().socks;
    // Taken while the application holds its own ports, so the system can't hand out one of those.
    const int newSocks = freePort();
    ASSERT_TRUE(tap("socksPortRow"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings/socks_port"); }));
    ASSERT_TRUE(tap("customTile"));
    ASSERT_TRUE(test::waitUntil([] { return item("portInput") != nullptr; }));
    ASSERT_TRUE(type("portInput", QString::number(newSocks)));
    ASSERT_TRUE(tap("confirmButton"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings"); }, 20000));
    ASSERT_TRUE(reconnected());
    EXPECT_EQ(livePorts().socks, newSocks);
    // Changing one port rebuilds the whole connection, yet the other custom port must come back
    // with the same number.
    EXPECT_EQ(livePorts().http, newHttp);
    EXPECT_EQ(desktopPort("socks"), newSocks);
    EXPECT_EQ(throughSocksPort(newSocks), QByteArray(test::Website::kBody));
    EXPECT_EQ(throughHttpPort(newHttp), QByteArray(test::Website::kBody));
    EXPECT_FALSE(accepts(oldSocks));

    // A port another program holds: refused, the screen stays, the connection keeps working.
    QTcpServer holder;
    // Listens on all addresses, so the port is also taken on loopback, where the application would
    // want it.
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    ASSERT_TRUE(tap("httpPortRow"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings/http_port"); }));
    // No tap on the custom choice this time: the HTTP port is stored as a custom value, so the
    // field is shown from the start.
    ASSERT_TRUE(test::waitUntil([] { return item("portInput") != nullptr; }));
    ASSERT_TRUE(type("portInput", QString::number(holder.serverPort())));
    ASSERT_TRUE(tap("confirmButton"));
    EXPECT_TRUE(test::waitUntil([] { return Messenger::instance().text() == QString::fromUtf8(PortScreen::kTaken); }));
    EXPECT_EQ(route(), QStringLiteral("/settings/http_port"));
    // A refusal must leave three things alone: the stored value, the live ports and the traffic
    // through them, which the next checks go through in turn.
    EXPECT_EQ(SettingService::instance().getInt(QLatin1String(SettingKeys::kHttpPort)), newHttp);
    EXPECT_TRUE(VpnService::instance().isConnected());
    EXPECT_EQ(livePorts().http, newHttp);
    EXPECT_EQ(throughHttpPort(newHttp), QByteArray(test::Website::kBody));

    // Back to automatic: stored as 0 and rebuilt on a chosen port.
    ASSERT_TRUE(tap("automaticTile"));
    // The screen still holds the refused number, but with automatic chosen the text no longer
    // counts.
    ASSERT_TRUE(tap("confirmButton"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings"); }, 20000));
    ASSERT_TRUE(reconnected());
    EXPECT_EQ(SettingService::instance().getInt(QLatin1String(SettingKeys::kHttpPort)), 0);
    // The port chosen automatically has to differ from the custom one, which shows that the
    // connection was really rebuilt.
    EXPECT_NE(livePorts().http, newHttp);
    EXPECT_EQ(desktopPort("http"), livePorts().http);
    EXPECT_EQ(throughHttpPort(livePorts().http), QByteArray(test::Website::kBody));
}

TEST_F(SettingsFlow, RulesAddedOnScreenReachTheServedPacScript)
{
    connectLive();
    // Set through the controller, since switching on the screen has its own test. Rules matter in
    // smart mode, where the desktop follows the script.
    test::await(SettingsController::find()->setProxyMode(ProxyMode::smart));
    ASSERT_TRUE(test::waitUntil([] { return desktopMode() == QStringLiteral("'auto'"); }));

    ASSERT_TRUE(openAndSettle(QStringLiteral("/settings")));
    ASSERT_TRUE(tap("smartUrlRow"));
    // Waits for the route and for an item of the page, because the item is what the next tap and
    // the picture depend on.
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings/smart_url") && item("rulesEmpty"); }));
    screenshot(QStringLiteral("rules-empty"));

    // A proxy rule (the edit screen's start strategy).
    ASSERT_TRUE(tap("addRuleButton"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings/smart_url/edit") && item("domainInput"); }));
    EXPECT_EQ(SmartUrlStrategy::instance().value(), 1);
    // Refused text stays on the screen with its message.
    ASSERT_TRUE(type("domainInput", QStringLiteral("not a domain")));
    ASSERT_TRUE(tap("confirmButton"));
    // Read straight after the tap: the text is checked before anything is saved, so there is
    // nothing to wait for.
    EXPECT_EQ(Messenger::instance().text(), QStringLiteral("請輸入有效域名"));
    EXPECT_EQ(route(), QStringLiteral("/settings/smart_url/edit"));
    // Typing replaces the refused text completely, see type() above.
    ASSERT_TRUE(type("domainInput", QStringLiteral("proxied-by-rule.test")));
    screenshot(QStringLiteral("rule-edit"));
    ASSERT_TRUE(tap("confirmButton"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings/smart_url"); }, 20000));

    // A direct rule for a site of the default list, its strategy chosen on the strategy screen.
    ASSERT_TRUE(tap("addRuleButton"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings/smart_url/edit") && item("domainInput"); }));
    ASSERT_TRUE(tap("strategyRow"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings/smart_url/edit/strategy"); }));
    ASSERT_TRUE(tap("directTile"));
    // The choice takes effect with the tap. Leaving the strategy screen with back() keeps it and
    // needs no confirmation.
    EXPECT_EQ(SmartUrlStrategy::instance().value(), 0);
    screenshot(QStringLiteral("rule-strategy"));
    Navigator::instance().back();
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings/smart_url/edit"); }));
    // The edit screen below has to show the strategy chosen above it, although it was not opened
    // again.
    EXPECT_EQ(rowValue("strategyRow"), QStringLiteral("直連"));
    // The default list would send this site through the proxy, so the DIRECT expected below can
    // come just from the user's rule.
    ASSERT_TRUE(type("domainInput", QStringLiteral("youtube.com")));
    ASSERT_TRUE(tap("confirmButton"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QStringLiteral("/settings/smart_url"); }, 20000));
    ASSERT_TRUE(test::waitUntil([] { return items("ruleCard").size() == 2; }));
    screenshot(QStringLiteral("rules"));

    // The desktop's PAC file now holds both, and a browser's run of it follows them.
    ASSERT_TRUE(reconnected());
    // Saving rules rebuilds the connection, and smart mode has to survive that.
    EXPECT_EQ(desktopMode(), QStringLiteral("'auto'"));
    const auto pac = fetch({pacUrl()});
    ASSERT_TRUE(pac);
    QJSEngine engine;
    engine.evaluate(QStringLiteral(R"(
        function isPlainHostName(h) { return h.indexOf(".") < 0 && h.indexOf(":") < 0; }
        function ipNumber(ip) { var p = ip.split("."); return ((+p[0] << 24) | (+p[1] << 16) | (+p[2] << 8) | +p[3]) >>> 0; }
        function isInNet(ip, net, mask) { return ((ipNumber(ip) & ipNumber(mask)) >>> 0) === ((ipNumber(net) & ipNumber(mask)) >>> 0); }
    )"));
    const QJSValue loaded = engine.evaluate(QString::fromUtf8(*pac));
    // A syntax error shows up here with its text; otherwise the lookup of the function below would
    // fail without a reason.
    ASSERT_FALSE(loaded.isError()) << loaded.toString().toStdString();
    const QJSValue find = engine.globalObject().property(QStringLiteral("FindProxyForURL"));
    const QString proxy = QStringLiteral("SOCKS5 127.0.0.1:%1; SOCKS 127.0.0.1:%1").arg(livePorts().socks);
    // The rules name the bare domains and the calls use www hosts, so this also shows that a rule
    // covers subdomains.
    EXPECT_EQ(find.call({QStringLiteral("https://www.proxied-by-rule.test/"), QStringLiteral("www.proxied-by-rule.test")}).toString(), proxy);
    EXPECT_EQ(find.call({QStringLiteral("https://www.youtube.com/"), QStringLiteral("www.youtube.com")}).toString(), QStringLiteral("DIRECT"));
    // A host that neither the user's rules nor the default list names goes direct.
    EXPECT_EQ(find.call({QStringLiteral("https://other.test/"), QStringLiteral("other.test")}).toString(), QStringLiteral("DIRECT"));
    // Where the script sends proxied hosts, traffic flows.
    EXPECT_EQ(throughSocksPort(livePorts().socks), QByteArray(test::Website::kBody));

    // Deleting the proxy rule through the selection rebuilds the PAC file without it.
    auto *rules = SmartUrlController::find();
    ASSERT_TRUE(rules);
    // Position 1 is the proxy rule although it was added first: direct rules stand before proxy
    // rules, so youtube.com is at 0.
    rules->startSelection(1);
    EXPECT_TRUE(item("deleteButton"));
    screenshot(QStringLiteral("rules-selected"));
    ASSERT_TRUE(tap("deleteButton"));
    EXPECT_FALSE(rules->selecting());
    EXPECT_TRUE(test::waitUntil([] {
        // Address and script are read again in each round, because the rebuild is still going on
        // at first. The text with the closing bracket matches a list that ends with youtube.com,
        // so the remaining direct rule is checked as well.
        const auto text = fetch({pacUrl()});
        return text && !text->contains("proxied-by-rule.test") && text->contains("youtube.com\"]");
    }, 20000));
}

TEST_F(SettingsFlow, DarkThemeSwitchesAtOnceAndSurvivesARestart)
{
    signInAndGoHome();
    ASSERT_TRUE(openAndSettle(QStringLiteral("/settings")));
    ASSERT_FALSE(Theme::instance().dark());
    ASSERT_TRUE(tap("darkRow"));
    EXPECT_TRUE(Theme::instance().dark());
    EXPECT_TRUE(test::waitUntilThemed());
    // The choice is stored with the tap and not when the application ends, since the restart below
    // depends on it.
    EXPECT_EQ(SettingService::instance().getBool(QLatin1String(SettingKeys::kDarkTheme)), true);
    screenshot(QStringLiteral("settings"));
    ASSERT_TRUE(test::waitForQueuedWork());

    // A new start on the same settings store reads the choice.
    const QString store = SettingService::instance().preferences().path();
    // The path was copied before this, because the settings service that knows it goes with the
    // registry.
    TiroApp::stop();
    ServiceRegistry::instance().clear();
    // Objects marked for later deletion normally wait for the event loop. Sending those events by
    // hand removes what is left of the old application before the new one starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Registered before the start-up, so the new application works on the same file and not on a
    // store of its own.
    ServiceRegistry::instance().put(test::await(SettingService::init(store)));
    test::await(Startup::main());
    ASSERT_TRUE(Navigator::instance().window());
    EXPECT_TRUE(Theme::instance().dark());
    EXPECT_TRUE(test::waitUntilThemed());

    // And back to light, once the start-up and welcome screens have handed
    // over (the welcome screen, knowing the account, opens the log-in).
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/login"); }, 10000)) << route().toStdString();
    ASSERT_TRUE(openAndSettle(QStringLiteral("/settings")));
    ASSERT_TRUE(tap("darkRow"));
    EXPECT_FALSE(Theme::instance().dark());
    // The stored value has to follow as well, or the next start would be dark again.
    EXPECT_EQ(SettingService::instance().getBool(QLatin1String(SettingKeys::kDarkTheme)), false);
}

// The port and rule screens for a look, light and dark (only with TIRO_SCREENSHOT_DIR).
TEST_F(SettingsFlow, ScreensInBothThemes)
{
    if (qEnvironmentVariableIsEmpty("TIRO_SCREENSHOT_DIR"))
        GTEST_SKIP() << "pictures only on request";
    signInAndGoHome();
    // This controller is the test's own. Its changes go to the rule files, from which the rule
    // screen gets its two cards.
    SmartUrlController rules;
    rules.modify(-1, 0, QStringLiteral("example.com.hk"));
    rules.modify(-1, 1, QStringLiteral("youtube.com/watch?v=1"));
    // A custom value makes the port screen show its input field, so the picture has it too.
    test::await(SettingsController::find()->setSocksPort(1080));
    // Each round begins and ends on the home page, so both themes go through the same steps and
    // give pictures that can be compared.
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        ASSERT_TRUE(test::waitUntilThemed());
        ASSERT_TRUE(openAndSettle(QStringLiteral("/settings")));
        screenshot(QStringLiteral("settings-idle"));
        ASSERT_TRUE(openAndSettle(QStringLiteral("/settings/socks_port")));
        screenshot(QStringLiteral("socks-port"));
        // Back to the settings screen, so that the rule screen opens above it as it does for a
        // user.
        Navigator::instance().back();
        ASSERT_TRUE(openAndSettle(QStringLiteral("/settings/smart_url")));
        ASSERT_TRUE(test::waitUntil([] { return items("ruleCard").size() == 2; }));
        screenshot(QStringLiteral("rules-list"));
        ASSERT_TRUE(tap("helpButton"));
        // The help opens over the page with an animation and would be half drawn without this
        // wait.
        ASSERT_TRUE(test::waitUntilOpened(topPage()->findChild<QObject *>(QStringLiteral("ruleHelp"))));
        screenshot(QStringLiteral("rules-help"));
        // Drops the settings, rule and help screens together, so the second round doesn't pile up
        // on the first.
        Navigator::instance().replaceAll(QStringLiteral("/home"));
        ASSERT_TRUE(test::waitUntilSettled());
    }
}
