/*
 * Runs the application's start-up, navigation, dialogs and message bar against real settings and a
 * real window. The Shell fixture writes settings first and then starts the application, so a test
 * picks its starting state by what it seeds. From there the tests push routes or open dialogs and
 * read the outcome from the navigator's stack, the messenger's text or the value a dialog's task
 * completes with. Navigator, Theme, Messenger and the service registry are shared by the whole
 * process, so each test has to leave them ready for the next.
 */
#include "kit/AppAlertDialog.h"
#include "kit/LoadingDialog.h"
#include "kit/Messenger.h"
#include "kit/Navigator.h"
#include "kit/Theme.h"
#include "controllers/NodesController.h"
#include "main/Startup.h"
#include "main/TiroApp.h"
#include "models/JsonRead.h"
#include "runtime/ChannelAbi.h"
#include "runtime/MethodChannel.h"
#include "runtime/ServiceRegistry.h"
#include "settings/AppInfo.h"
#include "settings/PreferencesStore.h"
#include "settings/SessionService.h"
#include "settings/SettingService.h"
#include "support/ScreenWaits.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSValue>
#include <QImage>
#include <QQuickItem>
#include <QTimer>

#include <gtest/gtest.h>

// The library's C entry point: it takes the host's endpoint and fills in the library's own. Only
// the start-up failure test goes through it; the fixture awaits Startup::main() directly.
extern "C" int tiro_app_main(TiroEndpoint host, TiroEndpoint *library);

namespace {

// Seeds the settings, then starts the application as the host would.
class Shell : public ::testing::Test {
protected:
    // The inner block lets go of the seeding settings object before start-up runs. A seed has to
    // finish its own writes, which is why the tests await each one inside it.
    void start(const std::function<void(SettingService &)> &seed = {})
    {
        {
            auto settings = test::await(SettingService::init());
            if (seed)
                seed(*settings);
        }
        // AppInfo outlives a single test, so it is put back to its defaults before the next start.
        AppInfo::_instance() = AppInfo();
        test::await(Startup::main());
    }
    // The application stops before the services it uses are cleared. Removing the preferences file
    // afterwards makes the next test begin as a fresh install, and the last call lets events that
    // are still queued run now and not in that test.
    void TearDown() override
    {
        TiroApp::stop();
        ServiceRegistry::instance().clear();
        QFile::remove(PreferencesStore::defaultPath());
        QCoreApplication::processEvents();
    }
    static QString route() { return Navigator::instance().currentRouteName(); }
};

// A host that refuses everything: it answers before returning, with no value, and ignores its own
// context, so a null one will do.
void refuseCall(void *, const char *, const char *, const char *, TiroReplyFn reply, void *replyContext)
{
    reply(replyContext, TIRO_REPLY_NOT_IMPLEMENTED, nullptr);
}

// The co_return is never reached, but it makes this function a coroutine. Without it the exception
// would be thrown at the call itself, before LoadingDialog::show() was entered; with it the task
// carries the exception to whoever awaits it.
QCoro::Task<int> failing(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return 0;
}

QCoro::Task<int> succeeding(int value)
{
    co_return value;
}

} // namespace

TEST_F(Shell, FreshInstallGoesToWelcome)
{
    // A session token without a device id still means a fresh install.
    start([](SettingService &s) { test::await(s.setString(QStringLiteral("token"), QStringLiteral("tok"))); });
    // start() returns while the start-up screen is still up; the move to the next screen comes
    // later, hence the wait.
    EXPECT_EQ(route(), QStringLiteral("/startup"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/welcome"); }, 6000));
    // A depth of 1 shows that the start-up page was replaced and not left underneath, where going
    // back would reach it.
    EXPECT_EQ(Navigator::instance().depth(), 1);
}

TEST_F(Shell, SignedInDeviceGoesHomeAndObsoleteSettingsAreRemoved)
{
    start([](SettingService &s) {
        test::await(s.setString(QStringLiteral("token"), QStringLiteral("tok")));
        test::await(s.setString(QStringLiteral("udid"), QStringLiteral("device-1")));
        test::await(s.setString(QStringLiteral("cached_api"), QStringLiteral("x")));
        test::await(s.setString(QStringLiteral("cached_api_ip"), QStringLiteral("x")));
        test::await(s.setString(QStringLiteral("node_icon_uri"), QStringLiteral("x")));
        // The same key is written both plainly and encrypted. Start-up must remove only the plain
        // entry, so the two stores have to be kept apart.
        test::await(s.setCryptString(QStringLiteral("node_icon_uri"), QStringLiteral("http://icon")));
    });
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/home"); }, 6000));
    EXPECT_EQ(Navigator::instance().depth(), 1);
    auto &settings = SettingService::instance();
    EXPECT_FALSE(settings.getString(QStringLiteral("cached_api")));
    EXPECT_FALSE(settings.getString(QStringLiteral("cached_api_ip")));
    EXPECT_FALSE(settings.getString(QStringLiteral("node_icon_uri")));
    EXPECT_EQ(settings.getCryptString(QStringLiteral("node_icon_uri")), QStringLiteral("http://icon"));
    // With no dark_theme stored the application starts light.
    EXPECT_FALSE(Theme::instance().dark());
}

// The host starts its event loop after the library's entry returned; a
// failure before that must still end the loop with an error.
TEST(StartupFailure, EndsTheHostsEventLoopWithAnError)
{
    // The preferences cannot be opened: their folder is a file.
    const QString folder = QFileInfo(PreferencesStore::defaultPath()).absolutePath();
    // The folder has to go first, because a file cannot be created under a name that a directory
    // still holds.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    TiroEndpoint library{};
    // The entry reports 0 even though start-up is going to fail; the failure shows only as the
    // exit code of the event loop below.
    ASSERT_EQ(tiro_app_main(TiroEndpoint{&refuseCall, nullptr}, &library), 0);
    // Only so that a lost exit cannot hang the run.
    QTimer guard;
    guard.setSingleShot(true);
    // 99 differs from the expected 1, so running out of time cannot pass for the error exit.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);
    EXPECT_EQ(QCoreApplication::exec(), 1);

    guard.stop();
    // While this file stands in the folder's place no later test could open its preferences.
    QFile::remove(folder);
    MethodChannel::instance().clearHost();
    ServiceRegistry::instance().clear();
    QCoreApplication::processEvents();
}

TEST_F(Shell, UnknownRouteShowsTheStartupScreenAndRoutesCarryParameters)
{
    start([](SettingService &s) { test::await(s.setBool(QStringLiteral("dark_theme"), true)); });
    EXPECT_TRUE(Theme::instance().dark());
    // The fallback is a page of its own on the stack, reported under the name /startup and not
    // under the name asked for.
    Navigator::instance().pushNamed(QStringLiteral("/no/such/route"));
    EXPECT_EQ(route(), QStringLiteral("/startup"));
    // The query is split from the route: the name ends before the question mark, and id reaches
    // the page as a parameter.
    Navigator::instance().pushNamed(QStringLiteral("/support/tickets/detail?id=42"));
    EXPECT_EQ(route(), QStringLiteral("/support/tickets/detail"));
    auto *page = Navigator::instance().stack().back().object.data();
    ASSERT_NE(page, nullptr);
    // A QML property may hand its value over wrapped in a QJSValue, which toMap() would not see
    // through, so it is unwrapped first.
    QVariant parameters = page->property("parameters");
    if (parameters.metaType() == QMetaType::fromType<QJSValue>())
        parameters = parameters.value<QJSValue>().toVariant();
    EXPECT_EQ(parameters.toMap().value(QStringLiteral("id")).toString(), QStringLiteral("42"));
    Navigator::instance().back();
    EXPECT_EQ(route(), QStringLiteral("/startup"));
}

TEST_F(Shell, ScreenBuiltAheadIsTheOneShownAndAnyOtherPushDropsIt)
{
    start();
    // The move from /startup to /welcome is a change of route too. Waiting for it keeps it from
    // falling between building a page and pushing it.
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/welcome"); }, 6000));
    auto &navigator = Navigator::instance();
    // Asks for the page, forces a redraw and waits for the page to appear; null means it never
    // came. The QPointer turns null when the page is destroyed, which is how the checks below see
    // that it was dropped.
    const auto buildAhead = [&](const QVariantMap &arguments) -> QPointer<QObject> {
        navigator.prepare(QStringLiteral("/nodes"), arguments);
        // Built only once the window has drawn again.
        navigator.window()->update();
        if (!test::waitUntil([&] { return navigator.preparedPage() != nullptr; }, 5000))
            return nullptr;
        return navigator.preparedPage();
    };

    QPointer<QObject> ahead = buildAhead({});
    ASSERT_NE(ahead, nullptr);
    // The page's controller is registered as soon as the page is built, before it is shown.
    EXPECT_NE(ServiceRegistry::instance().find<NodesController>(), nullptr);
    navigator.pushNamed(QStringLiteral("/nodes"));
    EXPECT_EQ(route(), QStringLiteral("/nodes"));
    // The very same object is shown, not a second copy, and the prepared slot is empty afterwards.
    EXPECT_EQ(navigator.stack().back().object.data(), ahead.data());
    EXPECT_EQ(navigator.preparedPage(), nullptr);
    navigator.back();

    // Other arguments, or another route: what was built goes, controllers too.
    ahead = buildAhead({{QStringLiteral("from"), QStringLiteral("menu")}});
    ASSERT_NE(ahead, nullptr);
    navigator.pushNamed(QStringLiteral("/nodes"));
    // Here the old page may go a little later, so the test waits. In the /about case below it must
    // be gone by the time pushNamed() returns.
    EXPECT_TRUE(test::waitUntil([&] { return ahead.isNull(); }, 5000));
    EXPECT_NE(navigator.stack().back().object.data(), nullptr);
    navigator.back();
    ahead = buildAhead({});
    ASSERT_NE(ahead, nullptr);
    navigator.pushNamed(QStringLiteral("/about"));
    EXPECT_TRUE(ahead.isNull());
    EXPECT_EQ(ServiceRegistry::instance().find<NodesController>(), nullptr);
    EXPECT_EQ(route(), QStringLiteral("/about"));
}

TEST_F(Shell, DialogsReplaceReuseAndChooseTheirButtons)
{
    start();
    auto &navigator = Navigator::instance();
    // Depths are compared with this starting value, so the test does not depend on how many pages
    // lie below the dialogs.
    const int base = navigator.depth();

    AlertOptions titled;
    titled.title = QStringLiteral("提示");
    // The task completes only when its dialog closes, so it is kept and awaited later to learn the
    // answer.
    auto first = AppAlertDialog::show(QStringLiteral("one"), titled);
    EXPECT_TRUE(AppAlertDialog::isDialogOpen(QStringLiteral("提示")));
    // Kept only to compare identity with the top of the stack later on.
    QObject *firstPopup = navigator.stack().back().object;

    // Reuse keeps the open dialog and answers none at once.
    AlertOptions reuse = titled;
    reuse.reuse = true;
    EXPECT_EQ(test::await(AppAlertDialog::show(QStringLiteral("two"), reuse)), std::nullopt);
    EXPECT_EQ(navigator.stack().back().object, firstPopup);

    // Without reuse the dialog of that title is replaced; the first completes with none.
    auto second = AppAlertDialog::show(QStringLiteral("three"), titled);
    EXPECT_EQ(test::await(std::move(first)), std::nullopt);
    // Replaced and not stacked: still one dialog above the base.
    EXPECT_EQ(navigator.depth(), base + 1);

    // A dialog of another name goes on top; an unnamed one replaces every dialog.
    AlertOptions other;
    other.title = QStringLiteral("其他");
    auto third = AppAlertDialog::show(QStringLiteral("four"), other);
    EXPECT_EQ(navigator.depth(), base + 2);
    // Default options carry no title. Both open dialogs close, so the depth falls from base + 2 to
    // base + 1 and both of their tasks complete with none.
    auto unnamed = AppAlertDialog::show(QStringLiteral("five"), AlertOptions{});
    EXPECT_EQ(test::await(std::move(second)), std::nullopt);
    EXPECT_EQ(test::await(std::move(third)), std::nullopt);
    EXPECT_EQ(navigator.depth(), base + 1);

    // The default buttons close with false and true.
    QObject *popup = navigator.stack().back().object;
    auto *actions = qvariant_cast<QObject *>(popup->property("actions"));
    // Buttons are numbered from 0 with cancel first, so 1 presses the confirming one and the task
    // completes with true.
    QMetaObject::invokeMethod(actions, "trigger", Q_ARG(int, 1));
    EXPECT_EQ(test::await(std::move(unnamed)), std::optional<bool>(true));
    EXPECT_EQ(navigator.depth(), base);
}

// A cancel label or a cancel action without anything for OK gives a single button; when neither is
// set, or both labels are, there are two, cancel first. A missing label falls back to the default
// text. No window is needed, as buttonsFor() works from the options alone.
TEST(AlertButtons, OneButtonWhenOnlyACancelIsGiven)
{
    struct Case {
        const char *name;
        AlertOptions options;
        std::vector<QString> labels;
    };
    AlertOptions onlyCancel;
    onlyCancel.cancelLabel = QStringLiteral("查看訂單");
    AlertOptions onlyOnCancel;
    // The body is empty because only the presence of an action counts here.
    onlyOnCancel.onCancel = [] {};
    AlertOptions titleOnly;
    titleOnly.title = QStringLiteral("t");
    AlertOptions both;
    both.cancelLabel = QStringLiteral("否");
    both.okLabel = QStringLiteral("是");
    const Case cases[] = {
        {"cancel label only", onlyCancel, {QStringLiteral("查看訂單")}},
        {"cancel action only", onlyOnCancel, {QStringLiteral("取消")}},
        {"title only", titleOnly, {QStringLiteral("取消"), QStringLiteral("確定")}},
        {"both labels", both, {QStringLiteral("否"), QStringLiteral("是")}},
    };
    for (const auto &c : cases) {
        std::vector<QString> labels;
        for (const auto &b : AppAlertDialog::buttonsFor(c.options))
            labels.push_back(b.text);
        EXPECT_EQ(labels, c.labels) << c.name;
    }
}

TEST_F(Shell, NonDismissibleDialogIgnoresOutsideTapsAndEscape)
{
    start();
    AlertOptions options;
    options.title = QStringLiteral("固定");
    options.dismissible = false;
    auto pending = AppAlertDialog::show(QStringLiteral("body"), options);
    QObject *popup = Navigator::instance().stack().back().object;
    // 0 is Popup.NoAutoClose: neither a press outside nor Escape closes the popup. The policy is
    // checked directly, without sending any input.
    EXPECT_EQ(popup->property("closePolicy").toInt(), 0);
    // The navigator can still close such a dialog, and the value passed to back() becomes its
    // answer.
    Navigator::instance().back(false);
    EXPECT_EQ(test::await(std::move(pending)), std::optional<bool>(false));
}

TEST_F(Shell, MessengerShowsOneBarAndStaysQuietOnTheDiagnosisScreen)
{
    start();
    auto &messenger = Messenger::instance();
    messenger.show(QStringLiteral("first"));
    messenger.show(QStringLiteral("second"));
    EXPECT_TRUE(messenger.showing());
    EXPECT_EQ(messenger.text(), QStringLiteral("second"));
    const auto bars = Navigator::instance().window()->findChildren<QQuickItem *>(QStringLiteral("messageBar"));
    // The second message takes over the bar of the first; a bar per message would be counted as
    // two here.
    EXPECT_EQ(bars.size(), 1);

    messenger.showWithUrl();
    EXPECT_EQ(messenger.text(), QStringLiteral("網路錯誤, 請檢查網路或稍候再試"));
    EXPECT_EQ(messenger.actionText(), QStringLiteral("診斷"));
    EXPECT_EQ(messenger.duration(), 6000);

    // A known text goes in first, so that the call ignored on /diagnose can be told by that text
    // staying in place.
    messenger.show(QStringLiteral("plain"));
    Navigator::instance().pushNamed(QStringLiteral("/diagnose"));
    messenger.showWithUrl();
    EXPECT_EQ(messenger.text(), QStringLiteral("plain"));
}

// A finished task passes its value through. Service, transport and malformed-answer errors become
// none plus a message for the user, while any other exception reaches the caller. The depth is
// back at the base after the first and the last case, so the dialog does not stay behind on
// success or on an exception.
TEST_F(Shell, LoadingDialogOutcomes)
{
    start();
    auto &navigator = Navigator::instance();
    const int base = navigator.depth();
    auto &messenger = Messenger::instance();

    EXPECT_EQ(test::await(LoadingDialog::show(succeeding(7), QStringLiteral("正在載入"))), std::optional<int>(7));
    EXPECT_EQ(navigator.depth(), base);

    // Overwrites the previous text, so that the check below cannot pass on an old message.
    messenger.show(QStringLiteral("-"));
    EXPECT_EQ(test::await(LoadingDialog::show(failing(std::make_exception_ptr(JrpcError(-403))), QStringLiteral("x"))),
              std::nullopt);
    EXPECT_EQ(messenger.text(), QStringLiteral("服務錯誤，請稍候再試"));

    EXPECT_EQ(test::await(LoadingDialog::show(
                  failing(std::make_exception_ptr(TransportError(TransportError::Kind::ConnectTimeout, QStringLiteral("t")))),
                  QStringLiteral("x"))),
              std::nullopt);
    EXPECT_EQ(messenger.text(), QStringLiteral("網路錯誤, 請檢查網路或稍候再試"));

    // A malformed answer is the service's failure too.
    messenger.show(QStringLiteral("-"));
    EXPECT_EQ(test::await(LoadingDialog::show(
                  failing(std::make_exception_ptr(JsonTypeError(QStringLiteral("token"), QStringLiteral("a text")))),
                  QStringLiteral("x"))),
              std::nullopt);
    EXPECT_EQ(messenger.text(), QStringLiteral("服務錯誤，請稍候再試"));

    EXPECT_THROW(test::await(LoadingDialog::show(failing(std::make_exception_ptr(std::runtime_error("boom"))),
                                                 QStringLiteral("x"))),
                 std::runtime_error);
    EXPECT_EQ(navigator.depth(), base);
}

// Renders the start-up screen and a dialog in both themes; with
// TIRO_SCREENSHOT_DIR set (and a real display) the pictures are kept for a look.
TEST_F(Shell, StartupScreenAndDialogRenderInBothThemes)
{
    start();
    // Empty when the variable is unset, and then nothing is written to disk.
    const QString dir = qEnvironmentVariable("TIRO_SCREENSHOT_DIR");
    auto *window = Navigator::instance().window();
    ASSERT_NE(window, nullptr);
    // The pixel compared lies near the bottom left corner, 2 in from the left edge, where the
    // plain background shows.
    auto shoot = [&](const QString &name) {
        const QImage image = window->grabWindow();
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        // The background is the scheme's surface colour.
        EXPECT_EQ(image.pixelColor(2, image.height() - 2).rgb(),
                  Theme::instance().value(QStringLiteral("surface")).value<QColor>().rgb()) << name.toStdString();
        if (!dir.isEmpty())
            image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    // The start-up screen moves on after two seconds: both themes before that.
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        // Without this wait the picture could still carry colours of the theme before.
        ASSERT_TRUE(test::waitUntilThemed());
        shoot(dark ? QStringLiteral("startup-dark") : QStringLiteral("startup-light"));
    }
    // The dialogs are opened only after the start-up screen has moved on, so that move cannot
    // disturb them.
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/welcome"); }, 6000));
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        AlertOptions options;
        options.title = QStringLiteral("權限設置");
        auto pending = AppAlertDialog::show(
            QStringLiteral("應用程式缺少必要權限，請在設置中打開以下權限<br><b>• 文件和媒體</b>"), options);
        // Waits for the dialog to be fully open, so the picture does not catch it halfway.
        ASSERT_TRUE(test::waitUntilOpened(Navigator::instance().stack().back().object));
        ASSERT_TRUE(test::waitUntilThemed());
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        if (!dir.isEmpty())
            image.save(dir + (dark ? QStringLiteral("/dialog-dark.png") : QStringLiteral("/dialog-light.png")));
        // Closes the dialog before the other theme's turn; left open, it would be replaced by the
        // next one of the same title and complete with none, not false.
        Navigator::instance().back(false);
        EXPECT_EQ(test::await(std::move(pending)), std::optional<bool>(false));
    }
}
