/*
 * Checks that settings are loaded, stored and passed on to the VPN service, that quitting asks
 * first unless the VPN is stopped, and that the connect button turns its state into a label and a
 * tray status. Each test puts the controller it needs into the service registry, and values to be
 * loaded must be stored before that. Calls that ask a question are started without awaiting them,
 * the dialog is answered, and only then is the call awaited.
 */
#include "HomeFixture.h"

#include "controllers/MainController.h"
#include "controllers/QmlProxyState.h"
#include "controllers/SettingsController.h"
#include "kit/AppAlertDialog.h"
#include "main/SystemTrayService.h"
#include "runtime/PlatformChannelService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "services/VpnService.h"

#include <QQmlComponent>
#include <QSignalSpy>

#include <memory>

namespace {

using Fixture = test::AppFixture;

// Waits for the write to finish, so a controller created next reads the new value. std::nullopt is
// passed on unchanged for a key without a value.
void store(const char *key, std::optional<qint64> value)
{
    test::await(SettingService::instance().setInt(QLatin1String(key), value));
}

// Empty means no value is stored, which the tests tell apart from a stored 0.
std::optional<qint64> stored(const char *key)
{
    return SettingService::instance().getInt(QLatin1String(key));
}

// The registry owns the new controller, so the reference is good only until the controller is
// removed from it.
SettingsController &settingsController()
{
    return *ServiceRegistry::instance().put(std::make_unique<SettingsController>(), true);
}

bool quitDialogOpen()
{
    return AppAlertDialog::isDialogOpen(QString::fromUtf8(MainController::kQuitTitle));
}

} // namespace

TEST_F(Fixture, SettingsLoadTheirStoredValues)
{
    // The optional fields are what is stored beforehand, the others what the controller must make
    // of it.
    struct Case {
        std::optional<qint64> proxyMode, wintun, websiteNav, httpPort, socksPort;
        bool smart, wintunOn, websiteOn;
        int http, socks;
        const char *label;
    };
    // With nothing stored, only the website navigation is on. The last row has unusual values:
    // proxy mode 2 isn't smart, website value 5 still counts as on, and ports 0 and -3 both load
    // as 0. Its label shows that transparent mode takes precedence over the proxy mode.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false, true, 0, 0, "全局代理"},
        {1, 0, 0, 8080, 1080, true, false, false, 8080, 1080, "智能代理"},
        {2, 1, 5, 0, -3, false, true, true, 0, 0, "透明代理"},
    };
    for (const Case &c : cases) {
        store(SettingKeys::kProxyMode, c.proxyMode);
        store(SettingKeys::kWintunMode, c.wintun);
        store(SettingKeys::kWebsiteNav, c.websiteNav);
        store(SettingKeys::kHttpPort, c.httpPort);
        store(SettingKeys::kSocksPort, c.socksPort);
        // Created after the stores, because loading is what is being tested.
        auto &settings = settingsController();
        EXPECT_EQ(settings.smartMode(), c.smart);
        EXPECT_EQ(settings.wintunMode(), c.wintunOn);
        EXPECT_EQ(settings.websiteNav(), c.websiteOn);
        EXPECT_EQ(settings.httpPort(), c.http);
        EXPECT_EQ(settings.socksPort(), c.socks);
        EXPECT_EQ(settings.modeLabel(), QString::fromUtf8(c.label));
        // The next round needs a new controller that loads again. The settings reference is dead
        // from here on.
        ServiceRegistry::instance().remove<SettingsController>(true);
    }
}

// Each call flips the mode, and the controller, the stored value and the VPN service must agree
// after it.
TEST_F(Fixture, ProxyModeAlwaysSwitchesAndReachesTheVpnService)
{
    auto &settings = settingsController();
    test::await(settings.setProxyMode(ProxyMode::smart));  // the argument is not consulted
    EXPECT_TRUE(settings.smartMode());
    EXPECT_EQ(stored(SettingKeys::kProxyMode), 1);
    EXPECT_EQ(VpnService::instance().mode(), ProxyMode::smart);

    // The same argument as before, yet the mode goes from smart (1) back to all (0).
    test::await(settings.setProxyMode(ProxyMode::smart));
    EXPECT_FALSE(settings.smartMode());
    EXPECT_EQ(stored(SettingKeys::kProxyMode), 0);
    EXPECT_EQ(VpnService::instance().mode(), ProxyMode::all);
}

TEST_F(Fixture, TransparentModeAsksBeforeItTurnsOn)
{
    auto &settings = settingsController();
    // Awaiting at once would wait for an answer that is only given further down.
    auto declined = settings.setWintunMode(true);
    ASSERT_TRUE(AppAlertDialog::isDialogOpen(QString::fromUtf8(SettingsController::kWintunTitle)));
    // Answer 0 declines and 1 accepts, here as in the quit dialog.
    answerDialog(0);
    test::await(std::move(declined));
    EXPECT_FALSE(settings.wintunMode());
    // Declining writes nothing at all, not even a 0.
    EXPECT_EQ(stored(SettingKeys::kWintunMode), std::nullopt);

    auto accepted = settings.setWintunMode(true);
    answerDialog(1);
    test::await(std::move(accepted));
    EXPECT_TRUE(settings.wintunMode());
    EXPECT_EQ(stored(SettingKeys::kWintunMode), 1);
    EXPECT_EQ(settings.modeLabel(), QStringLiteral("透明代理"));

    // Turning it off needs no question.
    test::await(settings.setWintunMode(false));
    // The call finished without answerDialog(), so no question held it up.
    EXPECT_FALSE(settings.wintunMode());
    // Unlike declining, turning the mode off is stored, as 0.
    EXPECT_EQ(stored(SettingKeys::kWintunMode), 0);
}

TEST_F(Fixture, QuitWithoutConnectionEndsAtOnce)
{
    auto &platform = PlatformChannelService::instance();
    ServiceRegistry::instance().put(std::make_unique<MainController>(), true);
    // Creating the controller installs the close handler; no further call is needed.
    ASSERT_TRUE(platform.hasCloseHandler());
    // A spy records only what is emitted after its creation, so it comes before tryClose().
    QSignalSpy terminating(&platform, &PlatformChannelService::aboutToTerminate);
    test::await(ServiceRegistry::instance().get<MainController>().tryClose());
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_FALSE(quitDialogOpen());

    ServiceRegistry::instance().remove<MainController>(true);
    // The handler must go with the controller, or a later close request would still be directed at
    // an object that is gone.
    EXPECT_FALSE(platform.hasCloseHandler());
}

TEST_F(Fixture, QuitWhileConnectingAsksOnceAndCancelKeepsRunning)
{
    auto &platform = PlatformChannelService::instance();
    auto &main = *ServiceRegistry::instance().put(std::make_unique<MainController>(), true);
    QSignalSpy terminating(&platform, &PlatformChannelService::aboutToTerminate);
    // Only "disconnected" counts as stopped.
    VpnService::instance()._onStateChanged(ProxyState::connecting);
    // The question comes to the front even from the tray.
    Navigator::instance().window()->hide();

    // Stays unanswered while the second request is made below.
    auto first = main.tryClose();
    ASSERT_TRUE(quitDialogOpen());
    EXPECT_TRUE(Navigator::instance().window()->isVisible());
    // Measured with the question already open, so a second dialog would raise it.
    const int depth = Navigator::instance().depth();
    // Returns although the question is still unanswered; only the first request waits for the
    // answer.
    test::await(main.tryClose());
    EXPECT_EQ(Navigator::instance().depth(), depth);

    answerDialog(0);
    test::await(std::move(first));
    EXPECT_FALSE(quitDialogOpen());
    EXPECT_EQ(terminating.count(), 0);

    // Cancelling must leave the controller ready to ask again. Only this accepted request ends the
    // application, so the count goes from 0 to 1.
    auto second = main.tryClose();
    answerDialog(1);
    test::await(std::move(second));
    EXPECT_EQ(terminating.count(), 1);
}

TEST_F(Fixture, ConnectButtonNamesEachStateAndTellsTheTray)
{
    QQmlComponent component(Navigator::instance().engine());
    // The text is compiled from memory; the address only serves as its base and its name in error
    // messages.
    component.setData("import Tiro\nConnectButton { highSpeed: true }", QUrl(QStringLiteral("qrc:/connect-button-test.qml")));
    // create() gives null when the text doesn't compile, and otherwise an object that the caller
    // owns.
    const std::unique_ptr<QObject> button(component.create());
    ASSERT_TRUE(button) << component.errorString().toStdString();
    QObject *label = button->findChild<QObject *>(QStringLiteral("stateLabel"));
    QObject *note = button->findChild<QObject *>(QStringLiteral("highSpeedNote"));
    ASSERT_TRUE(label && note);

    struct Case {
        QmlProxyState::Value state;
        const char *label;
        bool connected;
    };
    // Connected stands between two other states, so the note and the tray have to switch on and
    // off again.
    const Case cases[] = {
        {QmlProxyState::Value::Connecting, "正在連線", false},
        {QmlProxyState::Value::Connected, "已連線", true},
        {QmlProxyState::Value::Disconnecting, "正在斷開", false},
        {QmlProxyState::Value::Disconnected, "點擊連線", false},
    };
    for (const Case &c : cases) {
        // The checks follow without a wait, so label, note and tray must all change while the
        // property is being set. Even with highSpeed on, the note is visible only when connected.
        button->setProperty("connectState", int(c.state));
        EXPECT_EQ(label->property("text").toString(), QString::fromUtf8(c.label));
        EXPECT_EQ(note->property("visible").toBool(), c.connected) << c.label;
        EXPECT_EQ(SystemTrayService::instance().connected(), c.connected) << c.label;
    }
}
