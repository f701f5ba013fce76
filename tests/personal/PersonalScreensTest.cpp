// The account area in the real window against the development services: the
// account screen, the user's plans and their upgrades, the orders and paying
// one again, the devices and signing one out, the invitation and its QR code.
#include "HomeFixture.h"

#include "support/DevStack.h"
#include "support/ScreenItems.h"
#include "support/ScreenWaits.h"

#include "controllers/DevicesController.h"
#include "controllers/OrdersController.h"
#include "controllers/PayController.h"
#include "controllers/PersonalController.h"
#include "controllers/ShareController.h"
#include "controllers/UserPlanLook.h"
#include "controllers/UserPlansController.h"
#include "kit/AppAlertDialog.h"
#include "kit/Messenger.h"
#include "kit/Theme.h"
#include "rpc/RpcSession.h"
#include "rpc/UserProxy.h"
#include "services/UserService.h"
#include "util/Formatting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimeZone>

using test::named;
using test::one;
using test::topScreen;

namespace {

QString route()
{
    return Navigator::instance().currentRouteName();
}

// The dialog of that title is open (its opening ended).
bool dialogShown(const char *title)
{
    // The order matters: once the title matches, the dialog is on top of the stack, so back() is
    // the object whose opening has to be awaited.
    return test::waitUntil([title] { return AppAlertDialog::currentDialogName() == QString::fromUtf8(title); }, 10000)
        && test::waitUntilOpened(Navigator::instance().stack().back().object);
}

// Looks for the controller among the children of the top screen, so it cannot pick up one that
// belongs to a page further down. It gives null when there is no screen or the screen has no such
// child.
template <class T>
T *screenController()
{
    QObject *page = topScreen();
    return page ? page->findChild<T *>() : nullptr;
}

// Other properties can be read as well, such as "label" or "count"; a number comes back as its
// digits, so a count of 4 is "4". An item without the property gives an empty string.
QStringList texts(const QList<QQuickItem *> &items, const char *property = "text")
{
    QStringList list;
    for (const QQuickItem *item : items)
        list << item->property(property).toString();
    return list;
}

// Words instead of flags, in item order, so that a failed comparison shows the whole row at a
// glance.
QStringList visibleNames(QObject *root, const QString &name)
{
    QStringList list;
    for (QQuickItem *item : named(root, name))
        list << (item->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
    return list;
}

// The suite shares one development server, while each test signs in to the account it needs and
// opens its screen by route. Controllers, items on screen and the backend are then compared with
// one another.
class PersonalScreens : public test::AppFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(server.start(QStringLiteral("personal-devserver"))) << server.output().toStdString(); }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override
    {
        // Chosen before the base set-up, so that whatever that starts already finds this server.
        server.useFromThisProcess();
        test::AppFixture::SetUp();
        ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/welcome"); }, 10000)) << route().toStdString();
        // Resized once the welcome screen is up, so layouts and pictures come from one fixed size.
        Navigator::instance().window()->resize(480, 860);
    }

    // A seeded account, signed in on this machine (one device per account).
    static void signIn(const char *account, const char *password)
    {
        test::signIn(QString::fromLatin1(account), QString::fromLatin1(password),
                     QStringLiteral("fp-personal-") + QString::fromLatin1(account));
    }

    // The route has to change within pushNamed() itself; the content may take longer and is waited
    // for. A failed ASSERT returns from this helper, not from the test that called it.
    static void open(const char *name)
    {
        Navigator::instance().pushNamed(QString::fromLatin1(name));
        ASSERT_EQ(route(), QString::fromLatin1(name));
        ASSERT_TRUE(test::screenLoaded()) << name;
    }

    // Pictures in both themes; kept with TIRO_SCREENSHOT_DIR.
    static void shoot(const QString &name)
    {
        // A message left from an earlier step would cover part of the picture.
        Messenger::instance().hide();
        ASSERT_TRUE(test::shootBothThemes(name)) << name.toStdString();
    }

    static inline test::DevServices server;
};

} // namespace

TEST_F(PersonalScreens, AccountScreenFollowsTheAccount)
{
    // No e-mail, a password, LITE.
    signIn("10000002", "lite1234");
    open("/personal");
    QObject *page = topScreen();
    EXPECT_EQ(one(page, QStringLiteral("personalUsername"))->property("text").toString(), "10000002");
    EXPECT_EQ(one(page, QStringLiteral("personalEmail"))->property("text").toString(), "未綁定電郵");
    // These labels belong to an account with a password and without an e-mail. The entries at
    // index 5 and 6 depend on those two facts and are compared again after the update.
    const QStringList entries{"套餐", "訂單", "設備", "優惠券", "兌換碼", "綁定電郵", "變更密碼", "填寫邀請碼"};
    EXPECT_EQ(texts(named(page, QStringLiteral("personalEntry")), "label"), entries);
    QQuickItem *badge = one(page, QStringLiteral("levelBadge"));
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->property("source").toUrl().toString(), "qrc:/assets/images/lite.svg");
    EXPECT_EQ(badge->property("height").toDouble(), 14);
    shoot(QStringLiteral("personal"));

    // An e-mail bound and the password dropped elsewhere: the entries follow.
    test::await(UserService::instance().update({{QStringLiteral("email"), QStringLiteral("lite@tiro.test")},
                                                {QStringLiteral("passwordSet"), false},
                                                {QStringLiteral("level"), 2}}));
    EXPECT_EQ(one(page, QStringLiteral("personalEmail"))->property("text").toString(), "lite@tiro.test");
    // mid(5, 2) takes the entries at index 5 and 6. Binding an address turns 綁定電郵 into 變更電郵, and
    // losing the password turns 變更密碼 into 設置密碼.
    EXPECT_EQ(texts(named(page, QStringLiteral("personalEntry")), "label").mid(5, 2), (QStringList{"變更電郵", "設置密碼"}));
    Theme::instance().setDark(true);
    // Both changes show in one name: level 2 gives premium, and the dark theme adds its suffix. It
    // is read without a wait, so the badge has to follow the theme at once.
    EXPECT_EQ(badge->property("source").toUrl().toString(), "qrc:/assets/images/premium_dark.svg");
    Theme::instance().setDark(false);
    // Levels without a badge: none.
    EXPECT_EQ(PersonalController::badgeFor(4), QString());
    EXPECT_EQ(PersonalController::badgeFor(1), "pro");

    // An entry leads to its screen.
    ASSERT_TRUE(test::click(named(page, QStringLiteral("personalEntry")).at(2)));
    // Index 2 in the list of labels above is 設備, so the click has to end on the devices screen.
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/personal/devices"); }));
}

// Runs without window or server: the card is worked out from a plan, the offers and a given time.
// The plans are copies of one another with a few fields changed, so a differing result points at
// those fields.
TEST(UserPlanLook, CardTexts)
{
    // Taken once and used both for the dates and for the calls, so the result cannot shift while
    // the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The LL suffix keeps the arithmetic in 64 bits; 100 of these units no longer fit into 32.
    const qint64 gb = 1024LL * 1024 * 1024;
    const QList<UserProxy::Upgrade> offers{{1, 1000}, {2, 3000}};
    UserPlan unlimited;
    unlimited.type = 4;
    unlimited.duration = -1;
    UserPlan day = unlimited;
    // 90000 s is 86400 + 3600, a day and an hour; the card shows whole days, so 1天.
    day.duration = 90000;
    UserPlan used;
    used.type = 1;
    used.duration = 2592000;
    used.dataQuota = 100 * gb;
    // Multiplied before it is halved, so 12.5 units come out exactly; out of 100 that leaves the
    // 87.5 expected below.
    used.dataUsed = 25 * gb / 2;
    used.maxDevices = 3;
    used.expiresAt = now.addDays(60);
    used.dataNextResetAt = now.addDays(12);
    UserPlan expired = used;
    // The state is left as it was: an end in the past is enough to make the plan expired.
    expired.expiresAt = now.addDays(-1);
    UserPlan ended = used;
    ended.state = 2;
    // Without an end date the card falls back on the duration: 2592000 / 86400 gives 30天. The plan
    // counts as expired through its state alone.
    ended.expiresAt.reset();
    UserPlan noQuota = used;
    noQuota.type = 5;
    // An allowance of 0 means that there are no data texts at all, not that everything is used up.
    // The reset text still shows, since it depends on its own date.
    noQuota.dataQuota = 0;
    noQuota.dataUsed = 0;

    struct Case {
        const char *name;
        UserPlan plan;
        QString expires;
        bool active;
        bool expired;
        QString reset;
        QString usedText;
        QString leftText;
        int upgrades;
    };
    // Formatted by the program's own function, so the expected text holds in whatever time zone
    // the test runs.
    const QString localEnd = toLocalString(*used.expiresAt);
    const QString reset = QStringLiteral("於 ") + toLocalString(*used.dataNextResetAt) + QStringLiteral(" 重置");
    // The columns follow the fields of Case. Both expired plans lose the reset text and the
    // upgrades but keep their data texts.
    const Case cases[] = {
        {"no time limit", unlimited, "無期限", true, false, "", "", "", 2},
        {"90000 s", day, "1天", true, false, "", "", "", 2},
        {"with data use", used, localEnd, true, false, reset, "已用 12.5GB", "剩餘 87.5GB / 共 100GB", 2},
        {"past its end", expired, toLocalString(*expired.expiresAt), false, true, "", "已用 12.5GB",
         "剩餘 87.5GB / 共 100GB", 0},
        {"state expired", ended, "30天", false, true, "", "已用 12.5GB", "剩餘 87.5GB / 共 100GB", 0},
        {"no data allowance", noQuota, localEnd, true, false, reset, "", "", 2},
    };
    for (const Case &c : cases) {
        const QVariantMap card = UserPlanLook::toMap(c.plan, offers, now);
        EXPECT_EQ(card.value("expiresText").toString(), c.expires) << c.name;
        EXPECT_EQ(card.value("active").toBool(), c.active) << c.name;
        EXPECT_EQ(card.value("expired").toBool(), c.expired) << c.name;
        EXPECT_EQ(card.value("resetText").toString(), c.reset) << c.name;
        EXPECT_EQ(card.value("usedText").toString(), c.usedText) << c.name;
        EXPECT_EQ(card.value("leftText").toString(), c.leftText) << c.name;
        // Derived from the expected text instead of a column of its own: a card has a data limit
        // exactly when it says how much was used.
        EXPECT_EQ(card.value("hasDataLimit").toBool(), !c.usedText.isEmpty()) << c.name;
        EXPECT_EQ(card.value("upgrades").toList().size(), c.upgrades) << c.name;
    }
    const QVariantList upgrades = UserPlanLook::toMap(used, offers, now).value("upgrades").toList();
    // The label comes from the target level, here 2 for PREMIUM, while the amount is passed on
    // unchanged.
    EXPECT_EQ(upgrades.at(1).toMap().value("label").toString(), "升級PREMIUM");
    EXPECT_EQ(upgrades.at(1).toMap().value("amount").toLongLong(), 3000);
    // A target the program does not know is no offer.
    EXPECT_TRUE(UserPlanLook::toMap(used, {{7, 100}}, now).value("upgrades").toList().isEmpty());
}

// Follows an upgrade from the backend's offer to the buttons on the card, and then through the
// sheet to the payment screen. The prices must agree at every one of these stations.
TEST_F(PersonalScreens, UpgradesOfferedByPlanTypeReachThePayment)
{
    // Days left in the seed: LITE 20, PRO 60. A day costs 50 on LITE, 100 on
    // PRO, 200 on PREMIUM; a trial and an expired plan have no upgrades.
    struct Case {
        const char *account;
        const char *password;
        const char *plan;
        QStringList labels;
        QList<UserProxy::Upgrade> offers;
        bool expired;
    };
    // The amounts are the days left times the difference in daily cost: LITE to PRO is 20 * (100 -
    // 50) = 1000, LITE to PREMIUM 20 * (200 - 50) = 3000, and PRO to PREMIUM 60 * (200 - 100) =
    // 6000.
    const Case cases[] = {
        {"10000002", "lite1234", "LITE", {"升級PRO", "升級PREMIUM"}, {{1, 1000}, {2, 3000}}, false},
        {"10000001", "secret123", "PRO", {"升級PREMIUM"}, {{2, 6000}}, false},
        {"10000003", "expired123", "PREMIUM", {}, {}, true},
    };
    for (const Case &c : cases) {
        signIn(c.account, c.password);
        open("/personal/plans");
        QObject *page = topScreen();
        const QList<QQuickItem *> cards = named(page, QStringLiteral("userPlanCard"));
        // An empty list must end the test here, because first() needs at least one card.
        ASSERT_FALSE(cards.isEmpty()) << c.account;
        QQuickItem *card = cards.first();
        const QVariantMap plan = card->property("plan").toMap();
        EXPECT_EQ(plan.value("name").toString(), c.plan) << c.account;
        // The service keeps its offers by plan type, so the type is read from the card on screen.
        // This compares the amounts, the buttons below just the labels.
        EXPECT_EQ(UserService::instance().upgradeOptions().value(plan.value("type").toLongLong()), c.offers) << c.account;
        QStringList shown;
        // Hidden buttons are skipped, so the list holds what a user could press.
        for (QQuickItem *button : named(card, QStringLiteral("upgradeButton")))
            if (button->isVisible())
                shown << button->property("text").toString();
        EXPECT_EQ(shown, c.labels) << c.account;
        EXPECT_EQ(one(card, QStringLiteral("planExpired"))->isVisible(), c.expired) << c.account;
        // The active plan is filled, the others outlined.
        EXPECT_EQ(card->property("border").value<QObject *>()->property("width").toInt(), c.expired ? 1 : 0) << c.account;
        if (!c.expired)
            shoot(QStringLiteral("plans-") + QLatin1String(c.plan));
        // Leaves the plans screen, so that the next account opens a new one instead of stacking on
        // this.
        Navigator::instance().back();
    }

    // A trial, on a new account: no offers.
    AppInfo::_instance().udid = test::await(UserProxy::instance().udid(QStringLiteral("fp-personal-trial")));
    // The device id was fetched for an unused fingerprint just before, so the registration makes a
    // new account. Its result is what adopt() takes over as the session, hence the nesting.
    test::await(RpcSession::adopt(test::await(UserProxy::instance().register_(QString(), false))));
    open("/personal/plans");
    EXPECT_EQ(named(topScreen(), QStringLiteral("userPlanCard")).first()->property("plan").toMap().value("name").toString(), "試用");
    // Stricter than in the loop above: no such button may exist, not even a hidden one.
    EXPECT_TRUE(named(topScreen(), QStringLiteral("upgradeButton")).isEmpty());
    Navigator::instance().back();

    // LITE to PREMIUM by WeChat Pay: the sheet, then the payment screen.
    signIn("10000002", "lite1234");
    open("/personal/plans");
    QObject *page = topScreen();
    QList<QQuickItem *> buttons = named(page, QStringLiteral("upgradeButton"));
    // LITE has two offers in the order of the table above, so the button at index 1 is the one for
    // PREMIUM.
    ASSERT_EQ(buttons.size(), 2);
    ASSERT_TRUE(test::click(buttons.at(1)));
    QObject *sheet = page->findChild<QObject *>(QStringLiteral("upgradeSheetLayer"));
    ASSERT_TRUE(sheet);
    // A click during the opening could miss, since the sheet's items may still be moving.
    ASSERT_TRUE(test::waitUntil([sheet] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(one(page, QStringLiteral("upgradeTarget"))->property("text").toString(), "升級為PREMIUM");
    // The offer of 3000 is in hundredths, so the sheet shows 30.00.
    EXPECT_EQ(one(page, QStringLiteral("upgradePrice"))->property("text").toString(), "30.00");
    const QList<QQuickItem *> radios = named(page, QStringLiteral("channelRadio"));
    ASSERT_EQ(radios.size(), 2);
    shoot(QStringLiteral("upgrade-sheet"));
    ASSERT_TRUE(test::click(radios.at(1)));
    // The second radio is choice 1. The payment screen further down has to turn it into
    // "wechatpay", which shows that the choice was handed on.
    EXPECT_EQ(sheet->property("channelChoice").toInt(), 1);
    ASSERT_TRUE(test::click(one(page, QStringLiteral("upgradePayButton"))));
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/pay"); }, 10000)) << route().toStdString();
    PayController *pay = screenController<PayController>();
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->name(), "升級套餐PREMIUM");
    // The amount is still the 3000 of the offer, so neither the sheet nor the new order changed
    // the price.
    EXPECT_EQ(pay->amount(), 3000);
    EXPECT_EQ(pay->amountText(), "$30.00");
    EXPECT_EQ(pay->paymentChannel(), "wechatpay");

    // An offer the backend no longer makes: its message, no payment screen.
    Navigator::instance().replaceAll(QStringLiteral("/personal/plans"));
    // Replacing the stack takes the payment screen away, so the route check at the end cannot be
    // met by a leftover page.
    ASSERT_TRUE(test::screenLoaded());
    // Called directly, because the screen has no button for an offer that does not exist.
    test::await(UserPlansController::_onUpgrade(5, 2, 1, QStringLiteral("alipay")));
    EXPECT_EQ(Messenger::instance().text(), QString::fromUtf8(UserPlansController::kNoUpgrade));
    EXPECT_EQ(route(), "/personal/plans");
}

TEST_F(PersonalScreens, OrdersByStateAndPayingAgain)
{
    signIn("10000001", "secret123");
    open("/personal/orders");
    OrdersController *orders = OrdersController::find();
    ASSERT_TRUE(orders);
    QObject *page = topScreen();
    // The seed: paid, paying, cancelled and refunded, newest first.
    const QList<QQuickItem *> lists = named(page, QStringLiteral("orderList"));
    ASSERT_EQ(lists.size(), 4);
    // The first list holds every order, the others one state each. Their counts add up to 3 and
    // not 4, because the refunded order has no list of its own.
    EXPECT_EQ(texts(lists, "count"), (QStringList{"4", "1", "1", "1"}));
    QStringList states;
    for (const Order &order : orders->orders())
        states << order.stateString();
    // The controller's order is also the order of the cards, so these states line up with the card
    // texts compared below.
    EXPECT_EQ(states, (QStringList{"支付中", "已支付", "已取消", "已退款"}));
    EXPECT_EQ(orders->paidOrders().first().name, "PRO 季付");
    EXPECT_EQ(orders->payingOrders().first().name, "PREMIUM 月付");
    EXPECT_EQ(orders->cancelledOrders().first().name, "PRO 月付");
    // Only the unpaid order offers paying; the others show their state.
    ASSERT_TRUE(test::waitUntilSettled());
    // Searched in the first list alone, since the other lists hold cards for the same orders.
    const QList<QQuickItem *> all = named(lists.first(), QStringLiteral("orderCard"));
    ASSERT_EQ(all.size(), 4);
    QStringList right;
    for (QQuickItem *card : all) {
        QQuickItem *pay = one(card, QStringLiteral("payAgainButton"));
        // Takes the text in the card's right corner, whichever of the two it is: the button if it
        // shows, else the state.
        right << (pay->isVisible() ? pay->property("text").toString() : one(card, QStringLiteral("orderState"))->property("text").toString());
    }
    EXPECT_EQ(right, (QStringList{"去支付", "已支付", "已取消", "已退款"}));
    EXPECT_EQ(one(all.first(), QStringLiteral("orderAmount"))->property("text").toString(), "$60.00");
    shoot(QStringLiteral("orders"));

    // A paid order cannot be paid again.
    test::await(orders->_buy(orders->paidOrders().first()));
    // Called directly, as the paid card shows no button. The controller has to refuse by itself,
    // with a message and without leaving the screen.
    EXPECT_EQ(Messenger::instance().text(), QString::fromUtf8(OrdersController::kCannotPay));
    EXPECT_EQ(route(), "/personal/orders");

    // "去支付" on the paying tab: the payment screen with the order's amount.
    page->setProperty("currentIndex", 2);
    // Looked up inside the list at index 2, because the first list has a card for the same order,
    // and that one is not on the shown tab.
    QQuickItem *payingCard = one(lists.at(2), QStringLiteral("orderCard"));
    ASSERT_TRUE(test::click(one(payingCard, QStringLiteral("payAgainButton"))));
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/pay"); }, 10000)) << route().toStdString();
    PayController *pay = screenController<PayController>();
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->name(), "PREMIUM 月付");
    EXPECT_EQ(pay->amount(), 6000);
    EXPECT_EQ(pay->amountText(), "$60.00");
    // The trade number shows that the payment screen took up the order of the card and did not
    // make another.
    EXPECT_EQ(pay->outTradeNo(), "T20261120000002");
}

TEST_F(PersonalScreens, AnotherDeviceIsSignedOutThisOneCannotBe)
{
    signIn("10000001", "secret123");
    open("/personal/devices");
    DevicesController *devices = DevicesController::find();
    ASSERT_TRUE(devices);
    QObject *page = topScreen();
    // This machine first (seen last), then the seeded laptop and phone.
    QList<QQuickItem *> cards = named(page, QStringLiteral("deviceCard"));
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(texts(named(page, QStringLiteral("deviceSubtitle"))).first(), "此設備");
    // The card of this machine has the button as well, but hidden, which is why the visibility is
    // compared and not the count.
    EXPECT_EQ(visibleNames(page, QStringLiteral("deleteDeviceButton")), (QStringList{"hidden", "shown", "shown"}));
    EXPECT_EQ(cards.at(2)->property("device").toMap().value("name").toString(), "Pixel 8");
    EXPECT_EQ(cards.at(2)->property("device").toMap().value("icon").toString(), "qrc:/assets/images/device_android.svg");
    shoot(QStringLiteral("devices"));

    // "刪除" asks first; cancelling keeps the device.
    ASSERT_TRUE(test::click(one(cards.at(2), QStringLiteral("deleteDeviceButton"))));
    ASSERT_TRUE(dialogShown("刪除設備"));
    shoot(QStringLiteral("device-delete"));
    // A QPointer becomes null when its object is destroyed, so the wait below can cope with a
    // dialog that is deleted as well as with one that is merely hidden.
    const QPointer<QObject> dialog = Navigator::instance().stack().back().object.data();
    answerDialog(0);
    // Gone from the window, not only from the stack: its closing still takes the clicks.
    ASSERT_TRUE(test::waitUntil([&] { return dialog.isNull() || !dialog->property("visible").toBool(); }));
    // Button 0 cancels. The list is unchanged, so the card can be clicked again.
    EXPECT_EQ(devices->devices().size(), 3);

    // Confirmed: gone at once with the message, and gone at the backend.
    ASSERT_TRUE(test::click(one(cards.at(2), QStringLiteral("deleteDeviceButton"))));
    ASSERT_TRUE(dialogShown("刪除設備"));
    answerDialog(1);
    ASSERT_TRUE(test::waitUntil([&] { return devices->devices().size() == 2; }));
    EXPECT_EQ(Messenger::instance().text(), "Pixel 8 已刪除");
    // The entry leaves the list before the backend has necessarily answered. Reloading earlier
    // could fetch the device once more and fail the check by chance.
    ASSERT_TRUE(test::waitUntil([] { return Jrpc::callsInFlight() == 0; }));
    // Reloads from the backend: the names below then prove the sign-out there, not just the entry
    // removed on screen.
    QMetaObject::invokeMethod(page, "update", Q_ARG(QVariant, true));
    ASSERT_TRUE(test::screenLoaded());
    QStringList names;
    for (const Device &device : devices->devices())
        names << device.name;
    EXPECT_EQ(names.size(), 2);
    EXPECT_FALSE(names.contains("Pixel 8"));

    // This device cannot sign itself out here.
    const Device self = devices->devices().first();
    // Makes sure that the first entry is this machine; with another one the call below would be a
    // permitted sign-out.
    ASSERT_TRUE(self.current);
    devices->onDeviceDeleted(self.id);
    EXPECT_EQ(devices->devices().size(), 2);
    // Had a request gone out all the same, it would be finished here, so the backend's answer on
    // the next line would show its effect.
    ASSERT_TRUE(test::waitUntil([] { return Jrpc::callsInFlight() == 0; }));
    EXPECT_EQ(test::await(UserProxy::instance().devices(true)).size(), 2);
}

TEST_F(PersonalScreens, InvitationCodeReadsAsTheLinkAndSharingCopiesTheMessage)
{
    signIn("10000001", "secret123");
    // Fetched before the screen opens, so the invitation's code and counts are there when they are
    // read without a wait.
    test::await(UserService::instance().updateInfo());
    open("/share");
    ShareController *share = ShareController::find();
    ASSERT_TRUE(share);
    // Built from the server's own base address, so the test does not depend on where that server
    // listens.
    const QString link = server.baseUrl() + QStringLiteral("/download?invite=DEMO01");
    EXPECT_EQ(share->url(), link);
    EXPECT_TRUE(share->message().contains(link));
    EXPECT_EQ(share->inviteCode(), "DEMO01");
    EXPECT_EQ(share->inviteUsers(), 1);
    EXPECT_EQ(share->rewards(), 7);
    QObject *page = topScreen();
    EXPECT_EQ(one(page, QStringLiteral("inviteUsersText"))->property("text").toString(), "1");
    EXPECT_EQ(one(page, QStringLiteral("rewardsText"))->property("text").toString(), "7");

    // The code on screen reads back as the link.
    ASSERT_TRUE(test::waitUntilSettled());
    // Reads the code from the window's picture, so it covers the drawn image and not just the text
    // handed to it. The list must hold this one link and nothing else.
    EXPECT_EQ(test::windowQrCodes(QStringList{link}), QStringList{link});
    shoot(QStringLiteral("share"));

    // "分享": the message (with the link) on the clipboard, and said so.
    QGuiApplication::clipboard()->clear();
    // The clipboard was emptied just before, so the message found there later must come from this
    // click.
    QQuickItem *button = one(page, QStringLiteral("shareButton"));
    ASSERT_TRUE(button);
    // Scrolled into view first: the button sits under the code.
    auto *flick = qobject_cast<QQuickItem *>(button->parentItem());
    // Climbs the parents up to the scrolling area, however deeply the button is nested, and ends
    // with null if there is none.
    while (flick && !flick->inherits("QQuickFlickable"))
        flick = flick->parentItem();
    ASSERT_TRUE(flick);
    // The button's place is taken in the coordinates of the content, and 100 is left above it: a
    // button at 900 gives a contentY of 800, so it appears 100 below the top edge.
    flick->setProperty("contentY", button->mapToItem(flick->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y() - 100);
    ASSERT_TRUE(test::click(button));
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::clipboard()->text() == share->message(); }));
    EXPECT_EQ(Messenger::instance().text(), QString::fromUtf8(ShareController::kCopied));

    // The invite code copies itself.
    ASSERT_TRUE(test::click(one(page, QStringLiteral("inviteCodeText"))));
    // The clipboard still held the whole message, so equality with the bare code shows that this
    // click replaced it.
    ASSERT_TRUE(test::waitUntil([] { return QGuiApplication::clipboard()->text() == QLatin1String("DEMO01"); }));
    EXPECT_EQ(Messenger::instance().text(), "邀请码已複製");
}
