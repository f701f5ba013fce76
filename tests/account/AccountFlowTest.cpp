// The welcome, log-in, inviter-code and recovery screens against the
// development services, driven through their controllers on the real window.
#include "HomeFixture.h"

#include "support/DevStack.h"
#include "support/ScreenWaits.h"

#include "controllers/AccountRules.h"
#include "controllers/EmailController.h"
#include "controllers/InviterCodeController.h"
#include "controllers/LoginController.h"
#include "controllers/PasswordController.h"
#include "controllers/RecoveryController.h"
#include "controllers/WelcomeController.h"
#include "kit/FormState.h"
#include "kit/Messenger.h"
#include "kit/Theme.h"
#include "proxy/HttpProxy.h"
#include "rpc/Jrpc.h"
#include "rpc/UserProxy.h"
#include "services/NodeService.h"
#include "settings/SessionService.h"
#include "services/UserService.h"
#include "services/VpnService.h"

#include <QJsonArray>
#include <QQuickWindow>

namespace {

// Name of the route on top of the navigator. The tests compare it right after an awaited call, or
// poll it where the screen changes by itself.
QString route()
{
    return Navigator::instance().currentRouteName();
}

// The controller of the screen on top.
template <class T>
T *screenController()
{
    // The stack must hold at least one entry here. A page without a controller of type T gives
    // null, which is why callers assert the result before using it.
    QObject *page = Navigator::instance().stack().back().object;
    return page ? page->findChild<T *>() : nullptr;
}

// The page object itself, for tests that read its properties (email, title, secondaryLabel)
// instead of calling its controller.
QObject *topPage()
{
    return Navigator::instance().stack().back().object;
}

// A free coroutine with by-value parameters: the pointer and both strings are copied into the
// coroutine's frame and stay valid across the suspension. The result text is wrapped in a QVariant
// because that is what a FormState action yields.
QCoro::Task<QVariant> loginText(QPointer<LoginController> login, QString account, QString password)
{
    co_return QVariant(co_await login->_login(account, password));
}

// Every message the bar showed while alive.
struct MessageLog {
    QStringList texts;
    QMetaObject::Connection connection;
    MessageLog()
    {
        connection = QObject::connect(&Messenger::instance(), &Messenger::changed, [this] {
            const Messenger &bar = Messenger::instance();
            // The signal can fire several times for one message, so a text is added only when the
            // serial differs from the last one seen. With serial 4 shown, the first signal appends
            // the text and a second one, still at 4, adds nothing.
            if (bar.showing() && serial != bar.serial())
                texts << bar.text();
            serial = bar.serial();
        });
    }
    ~MessageLog() { QObject::disconnect(connection); }
    // Starts at -1 and is set before the constructor body connects, so the first message counts as
    // new as long as its serial is not -1.
    int serial = -1;
};

// One set of services runs for the whole suite, so accounts, bound codes and sent mail carry over
// from test to test. That is why the tests that register or log in use a fingerprint of their own:
// a shared one would find the account an earlier test had made.
class AccountFlow : public test::AppFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(server.start(QStringLiteral("account-devserver"))) << server.output().toStdString(); }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override
    {
        // The services are selected before the base fixture's SetUp runs, and a test body starts
        // only once /welcome is on top. The route is printed when that takes longer than 10 s.
        server.useFromThisProcess();
        test::AppFixture::SetUp();
        ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/welcome"); }, 10000)) << route().toStdString();
    }

    // A machine of its own: its fingerprint, and no device id yet.
    static void useMachine(const QString &fingerprint)
    {
        AppInfo::_instance().fingerprint = fingerprint;
        AppInfo::_instance().udid.clear();
    }

    // Reads the first entry of the address's mailbox. With no mail the chain of conversions ends
    // in an empty string, so callers check the length. The address goes into the URL as it is and
    // must not need escaping.
    static QString latestCode(const QString &email)
    {
        const auto mailbox = server.client().get(QStringLiteral("/__dev/mailbox?email=") + email);
        return mailbox.body.value("codes").toArray().first().toObject().value("code").toString();
    }

    static inline test::DevServices server;
};

} // namespace

TEST(AccountRules, FieldChecks)
{
    struct Case {
        // A rule returns the text to show under the field, and an empty string means the input is
        // accepted.
        QString (*rule)(const QString &);
        const char *text;
        const char *message;  // empty: accepted
    };
    // The rows pin the edges: five characters are refused and six accepted for inviter codes and
    // new passwords, while blanks around an account, email or verification code do not count. Two
    // blanks alone are therefore an empty account. The two password rules share the limit but not
    // the wording.
    const Case cases[] = {
        {AccountRules::inviterCode, "abc123", ""},
        {AccountRules::inviterCode, "ABCDE", "請輸入有效的邀請碼"},
        {AccountRules::inviterCode, "abc-123", "請輸入有效的邀請碼"},
        {AccountRules::account, "  ", "帳號不能為空"},
        {AccountRules::account, " 10000001 ", ""},
        {AccountRules::loginPassword, "12345", "密碼不能少於6位"},
        {AccountRules::newPassword, "12345", "密碼至少為6位"},
        {AccountRules::newPassword, "123456", ""},
        {AccountRules::orderNumber, " T2026 ", "請輸入有效的訂單號碼"},
        {AccountRules::orderNumber, "T20261101000001", ""},
        {AccountRules::email, " demo@tiro.test ", ""},
        {AccountRules::email, "demo@tiro", "請輸入有效的電郵地址"},
        {AccountRules::email, "de mo@tiro.test", "請輸入有效的電郵地址"},
        {AccountRules::vcode, "12345", "請輸入有效的驗證碼"},
        {AccountRules::vcode, "12a456", "請輸入有效的驗證碼"},
        {AccountRules::vcode, " 123456 ", ""},
    };
    // The expected texts are UTF-8 literals, hence fromUtf8 on both sides. EXPECT lets the
    // remaining rows run after a failure, and the input is printed to tell which row it was.
    for (const Case &c : cases)
        EXPECT_EQ(c.rule(QString::fromUtf8(c.text)), QString::fromUtf8(c.message)) << c.text;
}

TEST_F(AccountFlow, NewAccountIsOfferedTheInviterCodeAndSkipLeadsHome)
{
    useMachine(QStringLiteral("fp-acct-new"));
    WelcomeController *welcome = WelcomeController::find();
    ASSERT_TRUE(welcome);
    welcome->showButtons();
    EXPECT_TRUE(welcome->buttonsShown());
    // When the awaited registration ends, the session is stored and the next screen is already on
    // top, so the checks below need no polling.
    test::await(welcome->register_());

    EXPECT_EQ(route(), "/welcome/inviter_code");
    EXPECT_TRUE(SessionService::instance().isLogged());
    EXPECT_FALSE(AppInfo::_instance().udid.isEmpty());
    auto *inviter = screenController<InviterCodeController>();
    ASSERT_TRUE(inviter);
    EXPECT_TRUE(inviter->welcomeRoute());
    EXPECT_TRUE(inviter->editable());
    // Skipping changes the route synchronously; home is expected on the very next line.
    inviter->skip();
    EXPECT_EQ(route(), "/home");
}

TEST_F(AccountFlow, ExistingAccountGoesHomeDirectly)
{
    useMachine(QStringLiteral("fp-acct-existing"));
    // The device id has to be in place before the registration below, because the backend finds
    // the account by it.
    AppInfo::_instance().udid = test::await(UserProxy::instance().udid(AppInfo::_instance().fingerprint));
    // Registers through the proxy, beneath the controller, so the account already exists when the
    // welcome screen asks for one. The controller then gets an account that is not new and leaves
    // out the inviter-code step.
    test::await(UserProxy::instance().register_(QString(), false));

    test::await(WelcomeController::find()->register_());
    EXPECT_EQ(route(), "/home");
    EXPECT_TRUE(SessionService::instance().isLogged());
}

TEST_F(AccountFlow, InviterCodeIsSentInUpperCaseAndBoundOnce)
{
    useMachine(QStringLiteral("fp-acct-inviter"));
    test::await(WelcomeController::find()->register_());
    ASSERT_EQ(route(), "/welcome/inviter_code");
    auto *inviter = screenController<InviterCodeController>();
    ASSERT_TRUE(inviter);

    // A code that passes the field check but belongs to nobody. The refusal must leave the field
    // editable, since the same controller is used for the next attempt.
    EXPECT_EQ(test::await(inviter->_bind(QStringLiteral("nosuch9"))), "邀請碼不存在");
    EXPECT_TRUE(inviter->editable());
    EXPECT_EQ(test::await(inviter->_bind(QStringLiteral("demo01"))), "綁定成功");
    // Typed as "demo01", kept as "DEMO01". The local service and, two lines down, the backend are
    // both asked, so a code that was only stored locally would fail.
    EXPECT_EQ(UserService::instance().inviterCode(), "DEMO01");
    EXPECT_FALSE(inviter->editable());
    EXPECT_EQ(test::await(UserProxy::instance().info()).value("inviterCode").toString(), "DEMO01");
    // On the welcome route the screen goes home by itself.
    EXPECT_TRUE(test::waitUntil([] { return route() == QLatin1String("/home"); }, 5000));

    // From the account screens: a second code is refused and the screen stays.
    Navigator::instance().pushNamed(QStringLiteral("/personal/inviter_code"));
    // Looked up again because `inviter` belongs to the page of the welcome route, not to the one
    // just pushed.
    auto *again = screenController<InviterCodeController>();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->welcomeRoute());
    EXPECT_EQ(again->boundCode(), "DEMO01");
    EXPECT_EQ(test::await(again->_bind(QStringLiteral("LITE02"))), "無法綁定此邀請碼");
    EXPECT_EQ(route(), "/personal/inviter_code");
}

TEST_F(AccountFlow, LogInWithAnUnknownDeviceIdRetriesOnceWithANewOne)
{
    // Sets the device id alone, to a value the backend does not know, so that the first log-in
    // attempt is refused because of the device and not the password.
    AppInfo::_instance().udid = QStringLiteral("not-a-device");
    Navigator::instance().pushNamed(QStringLiteral("/login"));
    // A QPointer turns null when the page and its controller are destroyed, which can happen once
    // the log-in has moved on to home while the action is still held by the form.
    QPointer<LoginController> login = screenController<LoginController>();
    ASSERT_TRUE(login);

    // Created before the form runs, so the message of the first, refused attempt is caught.
    MessageLog log;
    FormState form;
    const FormState::Action action = [login] {
        return loginText(login, QStringLiteral(" 10000002 "), QStringLiteral("lite1234"));
    };
    test::await(form.runPrimary(action));
    // Polled instead of checked at once, so the test does not depend on whether the retry ends
    // within runPrimary's own task.
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/home"); }, 10000));
    // Exactly one text: the first attempt reports the error, and the successful retry adds
    // nothing.
    EXPECT_EQ(log.texts, QStringList{QStringLiteral("服務錯誤，請稍候再試")});
    EXPECT_FALSE(AppInfo::_instance().udid.isEmpty());
    EXPECT_NE(AppInfo::_instance().udid, "not-a-device");
    EXPECT_TRUE(SessionService::instance().isLogged());
    ASSERT_TRUE(test::waitUntil([] { return UserService::instance().username() == QLatin1String("10000002"); }, 10000));
    // The home screen's load has ended: none of its calls meets the cleared session below.
    ASSERT_TRUE(test::waitUntil([] {
        // Queued work can start another call, so a single zero proves little. Only a count of zero
        // before and again after the queue has drained means the screen is quiet.
        return Jrpc::callsInFlight() == 0 && test::waitForQueuedWork() && Jrpc::callsInFlight() == 0;
    }, 15000));

    // The one retry was spent: another unknown id ends there.
    AppInfo::_instance().udid = QStringLiteral("still-not-a-device");
    test::await(SessionService::instance().clearToken());
    Navigator::instance().pushNamed(QStringLiteral("/login"));
    auto *second = screenController<LoginController>();
    ASSERT_TRUE(second);
    // The last argument tells _login that its retry is already used. The error text comes back to
    // the caller and the unknown id stays in place, as checked below.
    EXPECT_EQ(test::await(second->_login(QStringLiteral("10000002"), QStringLiteral("lite1234"), true)),
              "服務錯誤，請稍候再試");
    // Whatever the refused log-in queued has run.
    ASSERT_TRUE(test::waitForQueuedWork());
    EXPECT_EQ(AppInfo::_instance().udid, "still-not-a-device");
    EXPECT_FALSE(SessionService::instance().isLogged());
    EXPECT_EQ(route(), "/login");
}

TEST_F(AccountFlow, ReturningUserIsSentToLogInWithTheAccountFilled)
{
    useMachine(QStringLiteral("fp-acct-login"));
    Navigator::instance().pushNamed(QStringLiteral("/login"));
    auto *login = screenController<LoginController>();
    ASSERT_TRUE(login);
    // Nobody has logged in yet in this test, so there is no account to fill in.
    EXPECT_EQ(login->initialAccount(), "");
    EXPECT_EQ(test::await(login->_login(QStringLiteral("10000001"), QStringLiteral("wrong-pass"))), "帳號或密碼錯誤");
    EXPECT_EQ(route(), "/login");
    // An empty result means success; a failed log-in, as two lines up, returns the text to show
    // and leaves the route alone.
    EXPECT_EQ(test::await(login->_login(QStringLiteral("10000001"), QStringLiteral("secret123"))), "");
    EXPECT_EQ(route(), "/home");
    // The user's details arrive after the route has changed. The wait matters because the address
    // loaded here is what the log-in form is expected to show at the end.
    ASSERT_TRUE(test::waitUntil([] { return UserService::instance().email() == QLatin1String("demo@tiro.test"); }, 10000));

    Navigator::instance().replaceAll(QStringLiteral("/welcome"));
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/login"); }, 5000));
    // The welcome screen is still found beneath the log-in screen it opened, with its buttons
    // shown for a user who goes back.
    EXPECT_TRUE(WelcomeController::find() && WelcomeController::find()->buttonsShown());
    EXPECT_EQ(screenController<LoginController>()->initialAccount(), "demo@tiro.test");
}

TEST_F(AccountFlow, PasswordByEmailFromCodeToNewSession)
{
    useMachine(QStringLiteral("fp-acct-recovery"));
    Navigator::instance().pushNamed(QStringLiteral("/forgot/password_by_email"));
    auto *first = screenController<RecoveryController>();
    ASSERT_TRUE(first);
    EXPECT_EQ(test::await(first->_sendCode(QStringLiteral("nobody@tiro.test"))), "電郵未綁定，請綁定電郵或嘗試其他方式");
    // The blanks around the address are dropped. The same address without them is refused on the
    // next line as sent too often, which shows that both count as one.
    EXPECT_EQ(test::await(first->_sendCode(QStringLiteral(" expired@tiro.test "))), "");
    EXPECT_EQ(test::await(first->_sendCode(QStringLiteral("expired@tiro.test"))), "發送過於頻繁");
    const QString code = latestCode(QStringLiteral("expired@tiro.test"));
    ASSERT_EQ(code.size(), 6);
    // Picks a wrong code that cannot match by chance: "000000" normally, "111111" when the real
    // code is "000000".
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    EXPECT_EQ(test::await(first->_confirmCode(QStringLiteral("expired@tiro.test"), wrong)), "驗證碼錯誤");
    EXPECT_EQ(route(), "/forgot/password_by_email");
    EXPECT_EQ(test::await(first->_confirmCode(QStringLiteral("expired@tiro.test "), code + QLatin1Char(' '))), "");
    ASSERT_EQ(route(), "/forgot/new_password_by_email");
    // The address travels to the next screen with the route, already trimmed, and the new-password
    // step works with this value.
    const QString email = topPage()->property("email").toString();
    EXPECT_EQ(email, "expired@tiro.test");

    MessageLog log;
    // The new-password page has a controller of its own; `first` belongs to the page before it.
    auto *second = screenController<RecoveryController>();
    ASSERT_TRUE(second);
    // Differing entries are refused without using up the confirmed code, since the next call
    // succeeds with the same confirmation.
    EXPECT_EQ(test::await(second->_passwordByEmail(email, QStringLiteral("newpass456"), QStringLiteral("newpass457"))),
              "兩次輸入的密碼不一致");
    EXPECT_EQ(test::await(second->_passwordByEmail(email, QStringLiteral("newpass456"), QStringLiteral("newpass456"))), "");
    EXPECT_EQ(route(), "/home");
    // A depth of 1 means the recovery screens are gone from the stack and cannot be returned to.
    EXPECT_EQ(Navigator::instance().depth(), 1);
    EXPECT_TRUE(log.texts.contains(QStringLiteral("密碼設置成功")));
    EXPECT_TRUE(SessionService::instance().isLogged());
    EXPECT_EQ(test::await(UserProxy::instance().info()).value("email").toString(), "expired@tiro.test");
    // Waits for the local copy of the account, so the load started by the home screen ends inside
    // this test.
    ASSERT_TRUE(test::waitUntil([] { return UserService::instance().email() == QLatin1String("expired@tiro.test"); }, 10000));
}

TEST_F(AccountFlow, OrderNumberScreensSignIn)
{
    useMachine(QStringLiteral("fp-acct-order"));
    Navigator::instance().pushNamed(QStringLiteral("/forgot/account_by_order"));
    auto *byOrder = screenController<RecoveryController>();
    ASSERT_TRUE(byOrder);
    // The number has the form of an order number, so the answer is that the order does not exist,
    // not the field check's message.
    EXPECT_EQ(test::await(byOrder->_accountByOrder(QStringLiteral("T00000000000000"))), "訂單不存在");
    EXPECT_EQ(test::await(byOrder->_accountByOrder(QStringLiteral(" T20261101000001 "))), "");
    EXPECT_EQ(route(), "/home");
    EXPECT_TRUE(SessionService::instance().isLogged());
    // The order belongs to the account 10000001, and no password was needed to get there.
    ASSERT_TRUE(test::waitUntil([] { return UserService::instance().username() == QLatin1String("10000001"); }, 10000));
}

TEST_F(AccountFlow, LogInWhileConnectedDisconnectsFirstAndReturnsToTheSmartLine)
{
    // A real local client through the helper to an ss-server node.
    const auto resources = test::makeClientResources(QStringLiteral("account-resources"), QStringLiteral("tra"));
    ASSERT_TRUE(resources);
    VpnService &vpn = VpnService::instance();
    HttpProxy *proxy = vpn.httpProxy();
    ASSERT_TRUE(proxy);
    proxy->setResourcePath(resources->dir);
    proxy->setClientName(resources->clientName);
    test::NodeServer node(QStringLiteral("node-secret"));
    ASSERT_TRUE(node.waitUntilUp());
    ASSERT_TRUE(test::await(vpn.connect(node.uri(), ProxyMode::all)));
    // connect() has ended by now, but the service learns the engine's state later, so its own flag
    // is polled.
    ASSERT_TRUE(test::waitUntil([&] { return vpn.isConnected(); }, 10000));
    // Chooses a fixed node first. Were the smart line still on, the check that the log-in returns
    // to it would pass without proving anything.
    Node chosen;
    chosen.id = 3;
    chosen.name = QStringLiteral("Tokyo");
    test::await(NodeService::instance().setCurrent(chosen));
    ASSERT_FALSE(NodeService::instance().isSmartLine());

    // The engine's own state when the new session is stored (the service
    // hears of it one turn of the loop later).
    std::optional<ProxyState> engineAtSession;
    std::optional<bool> smartLineAtSession;
    // `vpn` is the context object, which lets the disconnect at the end find this connection. Only
    // the first logged-in change is recorded; later ones are ignored because the optional is then
    // filled.
    QObject::connect(&SessionService::instance(), &SessionService::tokenChanged, &vpn, [&] {
        if (SessionService::instance().isLogged() && !engineAtSession) {
            engineAtSession = proxy->state();
            smartLineAtSession = NodeService::instance().isSmartLine();
        }
    });

    useMachine(QStringLiteral("fp-acct-connected"));
    Navigator::instance().pushNamed(QStringLiteral("/login"));
    auto *login = screenController<LoginController>();
    ASSERT_TRUE(login);
    EXPECT_EQ(test::await(login->_login(QStringLiteral("10000002"), QStringLiteral("lite1234"))), "");
    // The engine must be down by the time the session is stored, not merely some time after the
    // log-in.
    EXPECT_EQ(engineAtSession, std::optional<ProxyState>(ProxyState::disconnected));
    EXPECT_TRUE(test::waitUntil([&] { return vpn.isStopped(); }, 5000));
    // Back on the smart line when the new session begins (home then asks the
    // backend for its recommended node).
    EXPECT_EQ(smartLineAtSession, std::optional<bool>(true));
    EXPECT_EQ(route(), "/home");
    // The lambda refers to local variables of this test, so it must be disconnected before they go
    // out of scope.
    QObject::disconnect(&SessionService::instance(), nullptr, &vpn, nullptr);
    // The account refresh nobody waits for ends inside this test.
    ASSERT_TRUE(test::waitUntil([] { return UserService::instance().username() == QLatin1String("10000002"); }, 10000));
}

// Every account screen opens as itself, with the controller its form uses.
TEST_F(AccountFlow, EveryAccountScreenOpens)
{
    // "%40" in the route stands for "@"; the page's email property below shows it decoded.
    const QStringList routes{QStringLiteral("/forgot"), QStringLiteral("/forgot/account_by_order"),
                             QStringLiteral("/forgot/password_by_order"), QStringLiteral("/forgot/password_by_email"),
                             QStringLiteral("/forgot/new_password_by_email?email=a%40b.test"),
                             QStringLiteral("/personal/email"), QStringLiteral("/personal/password"),
                             QStringLiteral("/personal/inviter_code"), QStringLiteral("/login")};
    // Each page is pushed on top of the one before, so these screens also have to open over a
    // growing stack.
    for (const QString &name : routes) {
        Navigator::instance().pushNamed(name);
        QObject *page = topPage();
        ASSERT_TRUE(page) << name.toStdString();
    }
    // replaceAll leaves one page on the stack, so topPage() below reads the screen just opened.
    Navigator::instance().replaceAll(QStringLiteral("/personal/password"));
    EXPECT_EQ(topPage()->property("title").toString(), "設置密碼");
    Navigator::instance().replaceAll(QStringLiteral("/personal/email"));
    EXPECT_EQ(topPage()->property("title").toString(), "綁定電郵");
    Navigator::instance().replaceAll(QStringLiteral("/forgot/new_password_by_email?email=a%40b.test"));
    EXPECT_EQ(topPage()->property("email").toString(), "a@b.test");
    Navigator::instance().replaceAll(QStringLiteral("/personal/inviter_code"));
    EXPECT_EQ(topPage()->property("secondaryLabel").toString(), "");
}

// The guide, the log-in form and a verification-code form in both themes;
// with TIRO_SCREENSHOT_DIR set (and a real display) the pictures are kept.
TEST_F(AccountFlow, ScreensRenderInBothThemes)
{
    auto *window = Navigator::instance().window();
    ASSERT_TRUE(window);
    window->resize(480, 760);
    // The ASSERT leaves only the lambda, so a picture that fails is reported and the next screens
    // are still taken.
    auto shoot = [&](const QString &name) {
        ASSERT_TRUE(test::shootBothThemes(name)) << name.toStdString();
    };
    // The buttons are brought up first, so the picture shows the finished welcome screen.
    WelcomeController::find()->showButtons();
    shoot(QStringLiteral("welcome"));
    Navigator::instance().pushNamed(QStringLiteral("/login"));
    shoot(QStringLiteral("login"));
    Navigator::instance().pushNamed(QStringLiteral("/forgot/password_by_email"));
    shoot(QStringLiteral("email-code"));
}
