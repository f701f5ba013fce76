// The shop against the development services, on the real window: a new
// account redeems a coupon, buys a plan with it, pays through the payment
// page while the screen polls, and connects with the plan; the hidden
// payment web page; redeem codes.
#include "ConnectingAppFixture.h"

#include "support/DevStack.h"
#include "support/ScreenItems.h"
#include "support/ScreenWaits.h"

#include "controllers/ConnectController.h"
#include "controllers/CouponsController.h"
#include "controllers/HomeController.h"
#include "rpc/CallsInFlight.h"
#include "controllers/LoginController.h"
#include "controllers/PayController.h"
#include "controllers/PlansController.h"
#include "controllers/RedeemController.h"
#include "controllers/WelcomeController.h"
#include "kit/AppAlertDialog.h"
#include "kit/Messenger.h"
#include "kit/Theme.h"
#include "kit/UrlOpener.h"
#include "proxy/HttpProxy.h"
#include "models/Coupon.h"
#include "proxy/Profile.h"
#include "rpc/CouponProxy.h"
#include "rpc/NodeProxy.h"
#include "rpc/OrderProxy.h"
#include "runtime/Presenter.h"
#include "services/NodeService.h"
#include "services/UserService.h"
#include "services/VpnService.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace {

QString route()
{
    return Navigator::instance().currentRouteName();
}

QObject *topPage()
{
    for (auto it = Navigator::instance().stack().rbegin(); it != Navigator::instance().stack().rend(); ++it) {
        if (!it->dialog)
            return it->object;
    }
    return nullptr;
}

template <class T>
T *screenController()
{
    QObject *page = topPage();
    return page ? page->findChild<T *>() : nullptr;
}

// The coupon list of the announcement on top, once it is shown.
QQuickItem *couponAnnouncement()
{
    QQuickItem *list = nullptr;
    test::waitUntil([&list] {
        if (!Navigator::instance().isCurrentDialog())
            return false;
        QObject *popup = Navigator::instance().stack().back().object;
        list = popup ? popup->findChild<QQuickItem *>(QStringLiteral("couponAnnouncement")) : nullptr;
        return list != nullptr;
    }, 10000);
    return list;
}

// The state line of every card the list shows.
QStringList couponStates(QQuickItem *list)
{
    QStringList states;
    auto *cards = qvariant_cast<QQuickItem *>(list->property("contentItem"));
    for (QQuickItem *card : cards ? cards->childItems() : QList<QQuickItem *>()) {
        if (QObject *state = card->findChild<QObject *>(QStringLiteral("couponState")))
            states << state->property("text").toString();
    }
    return states;
}

bool dialogShown(const char *title)
{
    return test::waitUntil([title] { return AppAlertDialog::currentDialogName() == QString::fromUtf8(title); }, 10000);
}

// Records the links handed to the desktop for some schemes.
class UrlSink : public QObject {
    Q_OBJECT
public:
    explicit UrlSink(QStringList schemes) : m_schemes(std::move(schemes))
    {
        for (const QString &scheme : m_schemes)
            setUrlHandler(scheme, this, "open");
    }
    ~UrlSink() override
    {
        for (const QString &scheme : m_schemes)
            unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }

private:
    QStringList m_schemes;
};

class ShopFlow : public test::ConnectingAppFixture {
protected:
    static void SetUpTestSuite() { startServices(QStringLiteral("shop-devserver"), QStringLiteral("trs")); }

    void SetUp() override
    {
        test::ConnectingAppFixture::SetUp();
        ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/welcome"); }, 10000)) << route().toStdString();
    }

    // A new anonymous account on a machine of its own, at home.
    static void newAccountAtHome(const QString &fingerprint)
    {
        AppInfo::_instance().fingerprint = fingerprint;
        AppInfo::_instance().udid.clear();
        test::await(WelcomeController::find()->register_());
        Navigator::instance().replaceAll(QStringLiteral("/home"));
        ASSERT_TRUE(test::waitUntil([] { return UserService::instance().currentPlan().has_value(); }, 15000));
        // Home's loads end with the coupon check, whose announcement would
        // cover the dialogs the test waits for.
        ASSERT_TRUE(test::waitUntil([] {
            return HomeController::find() && !HomeController::find()->planCompare().isEmpty() && Jrpc::callsInFlight() == 0;
        }, 15000));
    }

    // Pictures in both themes; kept with TIRO_SCREENSHOT_DIR (and a real display).
    static void shoot(const QString &name)
    {
        ASSERT_TRUE(test::shootBothThemes(name)) << name.toStdString();
    }

    static QVariantMap planCard(PlansController &plans, qint64 id)
    {
        for (const QVariant &card : plans.plansVariant()) {
            if (card.toMap().value(QStringLiteral("id")).toLongLong() == id)
                return card.toMap();
        }
        ADD_FAILURE() << "no plan " << id;
        return {};
    }

};

} // namespace

TEST_F(ShopFlow, NewAccountBuysAPlanWithACouponPaysItAndConnects)
{
    UrlSink desktop({QStringLiteral("http"), QStringLiteral("https")});
    Navigator::instance().window()->resize(480, 860);
    newAccountAtHome(QStringLiteral("fp-shop-buyer"));

    // A coupon from a redeem code (sent in upper case); "查看" opens the coupons.
    Navigator::instance().pushNamed(QStringLiteral("/personal/redeem"));
    auto *redeem = screenController<RedeemController>();
    ASSERT_TRUE(redeem);
    shoot(QStringLiteral("redeem"));
    EXPECT_EQ(test::await(redeem->_submit(QStringLiteral("coupon20"))), QString());
    ASSERT_TRUE(dialogShown("兌換成功"));
    answerDialog(1);
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/personal/coupons"); }));
    CouponsController *coupons = CouponsController::find();
    ASSERT_TRUE(coupons);
    ASSERT_TRUE(test::waitUntil([&] { return coupons->coupons().size() == 1; }, 10000));
    EXPECT_EQ(coupons->couponsVariant().first().toMap().value("condition").toString(), "滿30元可用");
    shoot(QStringLiteral("coupons"));

    // "使用" leads to the plans; the coupon is valued for every plan.
    ASSERT_TRUE(test::waitUntil([] { return HomeController::find() && !HomeController::find()->planCompare().isEmpty(); }, 10000));
    Navigator::instance().pushNamed(QStringLiteral("/plans"));
    PlansController *plans = PlansController::find();
    ASSERT_TRUE(plans);
    ASSERT_TRUE(test::waitUntil([&] { return !plans->plans().isEmpty(); }, 10000));
    EXPECT_EQ(plans->planType(), "1");
    EXPECT_EQ(plans->planTypes().size(), 3);
    EXPECT_EQ(plans->channels(), (QStringList{QStringLiteral("alipay"), QStringLiteral("wechatpay")}));
    EXPECT_EQ(plans->channelIndex(), 0);
    const QVariantMap pro = planCard(*plans, 21);
    EXPECT_EQ(pro.value("priceLine").toString(), "$30.00");
    EXPECT_TRUE(pro.value("hasCoupon").toBool());
    EXPECT_EQ(pro.value("discountedLine").toString(), "$10.00");
    EXPECT_EQ(pro.value("reducedText").toString(), "已減$20.00");
    // Below the coupon's minimum: no discount.
    EXPECT_FALSE(planCard(*plans, 11).value("hasCoupon").toBool());
    EXPECT_EQ(planCard(*plans, 23).value("priceLine").toString(), "$300.00   $24.65/月");
    // The comparison opened by itself the first time, once.
    QObject *compare = topPage()->findChild<QObject *>(QStringLiteral("comparePage"));
    ASSERT_TRUE(compare);
    EXPECT_TRUE(compare->property("opened").toBool());
    EXPECT_FALSE(plans->compareWanted());
    ASSERT_TRUE(test::waitUntil([compare] { return compare->property("x").toDouble() == 0; }));
    shoot(QStringLiteral("compare"));
    QMetaObject::invokeMethod(compare, "close");
    shoot(QStringLiteral("plans"));
    QObject *sheetLayer = topPage()->findChild<QObject *>(QStringLiteral("purchaseSheetLayer"));
    ASSERT_TRUE(sheetLayer);
    QMetaObject::invokeMethod(sheetLayer, "open", Q_ARG(QVariant, 21));
    shoot(QStringLiteral("purchase-sheet"));
    QMetaObject::invokeMethod(sheetLayer, "close");

    // The sheet preselects the coupon; the coupon choice can clear it and take it again.
    plans->preBuy(21);
    EXPECT_EQ(plans->couponIndex(), 0);
    EXPECT_EQ(plans->sheet(21).value("couponText").toString(), "-¥20.00");
    EXPECT_EQ(plans->sheet(21).value("price").toString(), "10.00");
    const qint64 couponId = plans->sheet(21).value("couponId").toLongLong();
    EXPECT_EQ(couponId, coupons->coupons().first().id);
    Navigator::instance().pushNamed(QStringLiteral("/plans/coupons"), {{"plan_id", 21}, {"coupon_idx", 0}});
    QObject *select = topPage();
    ASSERT_TRUE(select);
    EXPECT_EQ(select->property("usable").toList().size(), 1);
    QMetaObject::invokeMethod(select, "choose", Q_ARG(QVariant, 0));
    EXPECT_EQ(plans->couponIndex(), -1);
    EXPECT_EQ(plans->sheet(21).value("couponText").toString(), "1張可用");
    EXPECT_EQ(plans->sheet(21).value("price").toString(), "30.00");
    QMetaObject::invokeMethod(select, "choose", Q_ARG(QVariant, 0));
    EXPECT_EQ(plans->couponIndex(), 0);
    shoot(QStringLiteral("select-coupon"));
    Navigator::instance().back();

    // Paying by scanning: WeChat Pay.
    plans->setChannelIndex(1);
    plans->buy(21, couponId);
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/pay"); }, 10000)) << route().toStdString();
    PayController *pay = screenController<PayController>();
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->name(), "PRO 月付");
    EXPECT_EQ(pay->amount(), 1000);
    EXPECT_EQ(pay->amountText(), "$10.00");
    EXPECT_EQ(pay->paymentChannel(), "wechatpay");
    EXPECT_FALSE(pay->isH5());
    EXPECT_EQ(pay->appButtonText(), "");
    EXPECT_EQ(pay->caption(), "請使用微信掃碼支付");
    EXPECT_TRUE(pay->polling());
    // A payment by code opens nothing by itself.
    EXPECT_TRUE(desktop.opened.isEmpty());

    // The code on screen reads back as the payment's code content.
    ASSERT_TRUE(test::waitUntilSettled());
    EXPECT_EQ(test::windowQrCodes(QStringList{pay->qrData()}), QStringList{pay->qrData()});
    EXPECT_TRUE(pay->qrData().startsWith(server.baseUrl() + QStringLiteral("/pay/")));
    shoot(QStringLiteral("pay"));

    // Not paid yet: a tick says nothing, "已完成付款" offers the orders.
    EXPECT_FALSE(test::await(pay->_checkOrder(false)));
    EXPECT_FALSE(Navigator::instance().isCurrentDialog());
    EXPECT_FALSE(test::await(pay->_checkOrder(true)));
    ASSERT_TRUE(dialogShown("訂單支付遇到問題？"));
    answerDialog(0);
    EXPECT_EQ(route(), "/personal/orders");
    Navigator::instance().back();
    ASSERT_EQ(route(), "/pay");

    // Paid on the payment page: the next poll sees it.
    bool paid = false;
    QObject::connect(pay, &PayController::paid, [&] { paid = true; });
    pay->setPollInterval(300);
    const auto page = server.client().post(QStringLiteral("/pay/") + pay->outTradeNo(), {}, {});
    EXPECT_EQ(page.status, 200);
    ASSERT_TRUE(test::waitUntil([&] { return paid; }, 15000));
    ASSERT_TRUE(dialogShown("支付成功"));
    EXPECT_FALSE(pay->polling());
    const std::optional<UserPlan> plan = UserService::instance().currentPlan();
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->type, 1);
    // "確定" goes home.
    answerDialog(1);
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/home"); }));
    // The coupon was spent.
    EXPECT_TRUE(test::await(CouponProxy::instance().list(true, 0)).isEmpty());

    // A PRO node connects with the new plan.
    const QList<NodeGroup> groups = test::await(NodeProxy::instance().list(true));
    std::optional<Node> proNode;
    for (const NodeGroup &group : groups)
        for (const Node &node : group.items)
            if (node.type == 1 && !proNode)
                proNode = node;
    ASSERT_TRUE(proNode);
    test::await(NodeService::instance().setCurrent(*proNode));
    const QJsonObject profile = test::await(NodeProxy::instance().acquire(proNode->id, proNode->nodeId));
    const std::optional<Profile> parsed = Profile::parse(profile.value("uri").toString());
    ASSERT_TRUE(parsed);
    test::NodeServer node(*parsed);
    ASSERT_TRUE(node.waitUntilUp());
    ConnectController *connect = ConnectController::find();
    ASSERT_TRUE(connect);
    ASSERT_TRUE(test::await(connect->switchVpn()));
    ASSERT_TRUE(test::waitUntil([&] { return connect->state() == QmlProxyState::Value::Connected; }, 15000));

    // Buying again while connected asks to disconnect first; declining makes no order.
    Navigator::instance().pushNamed(QStringLiteral("/plans"));
    plans = PlansController::find();
    ASSERT_TRUE(plans);
    ASSERT_TRUE(test::waitUntil([&] { return !plans->plans().isEmpty(); }, 10000));
    auto buying = plans->_buy(plans->plans().first(), 0);
    ASSERT_TRUE(dialogShown("斷開VPN連線?"));
    answerDialog(0);
    test::await(std::move(buying));
    EXPECT_EQ(route(), "/plans");
    EXPECT_EQ(test::await(OrderProxy::instance().list(true)).size(), 1);
    EXPECT_EQ(connect->state(), QmlProxyState::Value::Connected);
}

TEST_F(ShopFlow, RefusedOrdersLeaveNothingHalfMade)
{
    newAccountAtHome(QStringLiteral("fp-shop-refused"));
    Navigator::instance().pushNamed(QStringLiteral("/plans"));
    PlansController *plans = PlansController::find();
    ASSERT_TRUE(plans);
    ASSERT_TRUE(test::waitUntil([&] { return !plans->plans().isEmpty(); }, 10000));

    // A coupon that is not the user's: the message and a fresh load, no payment screen.
    bool reloaded = false;
    QObject::connect(plans, &PlansController::reloadingChanged, [&] { reloaded = reloaded || plans->reloading(); });
    test::await(plans->_buy(plans->plans().first(), 999999));
    EXPECT_EQ(Messenger::instance().text(), QString::fromUtf8(PlansController::kGone));
    EXPECT_TRUE(reloaded);
    EXPECT_FALSE(plans->reloading());
    EXPECT_EQ(route(), "/plans");
    EXPECT_TRUE(test::await(OrderProxy::instance().list(true)).isEmpty());
}

TEST_F(ShopFlow, PaymentPagesOpenOnlyWebAddressesAndLeavingAsksFirst)
{
    UrlSink desktop({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")});
    newAccountAtHome(QStringLiteral("fp-shop-h5"));

    // Alipay pays on a page: it opens on arrival, and the app button is there.
    QVariantMap order = test::await(OrderProxy::instance().create(21, 0, QStringLiteral("alipay"))).toVariantMap();
    order.insert(QStringLiteral("name"), QStringLiteral("PRO 月付"));
    Navigator::instance().pushNamed(QStringLiteral("/pay"), order);
    PayController *pay = screenController<PayController>();
    ASSERT_TRUE(pay);
    EXPECT_TRUE(pay->isH5());
    EXPECT_EQ(pay->appButtonText(), "使用支付寶APP付款");
    EXPECT_EQ(pay->caption(), "請在瀏覽器或APP中完成支付");
    ASSERT_TRUE(test::waitUntil([&] { return desktop.opened.size() == 1; }));
    EXPECT_EQ(desktop.opened.first().toString(), order.value("data").toString());

    // Back asks; "取消" stays, "確定" leaves.
    pay->requestLeave();
    ASSERT_TRUE(dialogShown("退出支付嗎？"));
    answerDialog(0);
    EXPECT_EQ(route(), "/pay");
    pay->requestLeave();
    ASSERT_TRUE(dialogShown("退出支付嗎？"));
    answerDialog(1);
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/home"); }));

    // A payment link that is no web address is never opened; without
    // "qrData" the code shows "data".
    QVariantMap odd = order;
    odd.insert(QStringLiteral("data"), QStringLiteral("file:///etc/passwd"));
    odd.remove(QStringLiteral("qrData"));
    Navigator::instance().pushNamed(QStringLiteral("/pay"), odd);
    pay = screenController<PayController>();
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->qrData(), "file:///etc/passwd");
    pay->launch();
    ASSERT_TRUE(test::waitForQueuedWork());
    EXPECT_EQ(desktop.opened.size(), 1);
    Navigator::instance().back();

    // Paid while the application is in the background: no polling there,
    // the check on return finds it.
    Navigator::instance().pushNamed(QStringLiteral("/pay"), order);
    pay = screenController<PayController>();
    ASSERT_TRUE(pay);
    pay->didChangeAppLifecycleState(Qt::ApplicationSuspended);
    EXPECT_FALSE(pay->polling());
    const auto paid = server.client().get(QStringLiteral("/__dev/pay?out_trade_no=") + pay->outTradeNo());
    EXPECT_TRUE(paid.body.value("paid").toBool());
    pay->didChangeAppLifecycleState(Qt::ApplicationActive);
    ASSERT_TRUE(dialogShown("支付成功"));
    EXPECT_FALSE(pay->polling());
    // "查看套餐" goes to the user's plans above home.
    answerDialog(0);
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/personal/plans"); }));
    EXPECT_EQ(Navigator::instance().depth(), 2);
}

TEST_F(ShopFlow, HiddenWebPageHandsThePaymentAppAddressToTheDesktop)
{
    UrlSink desktop({QStringLiteral("alipays"), QStringLiteral("alipay")});
    newAccountAtHome(QStringLiteral("fp-shop-web"));

    // The Alipay page redirects to the payment app: handed over, true.
    const QJsonObject order = test::await(OrderProxy::instance().create(21, 0, QStringLiteral("alipay")));
    const QVariant handed = test::await(
        Navigator::instance().pushForResult(QStringLiteral("/web"), {{QStringLiteral("data"), order.value("data").toString()}}));
    EXPECT_EQ(handed, QVariant(true));
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_TRUE(desktop.opened.first().toString().startsWith(QStringLiteral("alipays://platformapi/startapp")));
    EXPECT_EQ(route(), "/home");

    // A page that never redirects: false after the wait.
    const QVariant late = test::await(Navigator::instance().pushForResult(
        QStringLiteral("/web"), {{QStringLiteral("data"), server.baseUrl() + QStringLiteral("/download")}}));
    EXPECT_EQ(late, QVariant(false));
    EXPECT_EQ(desktop.opened.size(), 1);

    // A page that does not load: the network message, false.
    const QVariant failed = test::await(Navigator::instance().pushForResult(
        QStringLiteral("/web"), {{QStringLiteral("data"), QStringLiteral("http://127.0.0.1:1/pay")}}));
    EXPECT_EQ(failed, QVariant(false));
    EXPECT_EQ(Messenger::instance().text(), QString::fromUtf8(Messenger::kNetworkError));

    // Nothing that is no web address is loaded.
    const QVariant refused = test::await(
        Navigator::instance().pushForResult(QStringLiteral("/web"), {{QStringLiteral("data"), QStringLiteral("alipays://x")}}));
    EXPECT_EQ(refused, QVariant(false));
    EXPECT_EQ(desktop.opened.size(), 1);
}

TEST_F(ShopFlow, RedeemCodes)
{
    newAccountAtHome(QStringLiteral("fp-shop-redeem"));
    Navigator::instance().pushNamed(QStringLiteral("/personal/redeem"));
    auto *redeem = screenController<RedeemController>();
    ASSERT_TRUE(redeem);

    const struct {
        const char *code;
        const char *message;
    } refused[] = {
        {"abc12", "請輸入有效的兌換碼"},
        {"usedcode", "兌換碼已被使用"},
        {"oldcode1", "兌換碼已過期"},
        {"nosuch99", "兌換碼不存在"},
    };
    for (const auto &r : refused)
        EXPECT_EQ(test::await(redeem->_submit(QString::fromUtf8(r.code))), QString::fromUtf8(r.message)) << r.code;
    EXPECT_FALSE(Navigator::instance().isCurrentDialog());

    // A plan code: its own message, and "查看" to the plans.
    EXPECT_EQ(test::await(redeem->_submit(QStringLiteral("pro7days"))), QString());
    ASSERT_TRUE(dialogShown("兌換成功"));
    answerDialog(0);
    EXPECT_EQ(route(), "/personal/redeem");
    test::await(UserService::instance().updatePlans());
    ASSERT_TRUE(UserService::instance().currentPlan());
    EXPECT_EQ(UserService::instance().currentPlan()->type, 1);
    // One code per campaign and account.
    EXPECT_EQ(test::await(redeem->_submit(QStringLiteral("PRO7MORE"))), "每個帳號只能兌換一次此活動的兌換碼");
}

TEST_F(ShopFlow, NewCouponsAreAnnouncedAsCardsAfterLogIn)
{
    AppInfo::_instance().fingerprint = QStringLiteral("fp-shop-announce");
    AppInfo::_instance().udid.clear();
    Navigator::instance().window()->resize(1000, 860);
    Navigator::instance().pushNamed(QStringLiteral("/login"));
    auto *login = screenController<LoginController>();
    ASSERT_TRUE(login);
    EXPECT_EQ(test::await(login->_login(QStringLiteral("10000001"), QStringLiteral("secret123"))), QString());

    // The account's three unused coupons, each a card with its expiry, in a
    // box 450 wide and 92 high per card.
    QQuickItem *list = couponAnnouncement();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), 3);
    EXPECT_DOUBLE_EQ(list->width(), 450);
    EXPECT_DOUBLE_EQ(list->height(), 3 * 92);
    QStringList states;
    ASSERT_TRUE(test::waitUntil([&] { return (states = couponStates(list)).size() == 3; })) << states.size();
    states.sort();
    EXPECT_EQ(states.last(), "今日到期") << states.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(states.first().endsWith("到期") && states.first().startsWith(QLatin1Char('2'))) << states.first().toStdString();
    shoot(QStringLiteral("coupon-announcement"));

    // "查看" opens the coupons screen.
    answerDialog(1);
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/personal/coupons"); }));
}

TEST_F(ShopFlow, MoreThanThreeNewCouponsScrollInABoxTwoAndAHalfCardsHigh)
{
    Navigator::instance().window()->resize(1000, 860);
    const struct {
        int count;
        double height;
    } cases[] = {{1, 92}, {3, 276}, {4, 230}, {7, 230}};
    for (const auto &c : cases) {
        auto coupons = std::make_shared<QList<Coupon>>();
        for (int i = 1; i <= c.count; ++i) {
            Coupon coupon;
            coupon.id = i;
            coupon.title = QStringLiteral("優惠 %1").arg(i);
            coupon.discount = QStringLiteral("1000");
            coupon.expiresAt = QStringLiteral("2099-01-01 00:00:00");
            coupons->append(coupon);
        }
        AlertRequest request;
        request.okLabel = QStringLiteral("查看");
        request.cancelLabel = QStringLiteral("關閉");
        request.coupons = coupons;
        QCoro::Task<std::optional<bool>> shown = Presenter::instance().alert(request);

        QQuickItem *list = couponAnnouncement();
        ASSERT_TRUE(list) << c.count;
        EXPECT_EQ(list->property("count").toInt(), c.count);
        EXPECT_DOUBLE_EQ(list->height(), c.height) << c.count;
        EXPECT_EQ(list->property("contentHeight").toDouble() > list->height(), c.count > 3) << c.count;
        // "關閉" closes with false.
        answerDialog(0);
        EXPECT_EQ(test::await(std::move(shown)), std::optional<bool>(false)) << c.count;
        EXPECT_FALSE(Navigator::instance().isCurrentDialog());
    }
}

#include "ShopFlowTest.moc"
