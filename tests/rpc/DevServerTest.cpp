// The API client against the development services: every module's main path
// for a real account, and the backend's error codes reaching the caller as
// JrpcError with the code the screens map.
#include "Backend.h"
#include "support/DevStack.h"

#include "rpc/CouponProxy.h"
#include "rpc/JrpcError.h"
#include "rpc/NodeProxy.h"
#include "rpc/OrderProxy.h"
#include "rpc/PlanProxy.h"
#include "rpc/ShareProxy.h"
#include "rpc/SystemProxy.h"
#include "rpc/TicketProxy.h"
#include "rpc/UserProxy.h"
#include "settings/SessionService.h"
#include "support/TestSupport.h"
#include "settings/AppInfo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One set of services runs for the whole suite, and nothing here resets it between tests, while
// SetUp renews the client side for each one. What a test changes in an account can therefore be
// seen by the tests after it. That is why each test identifies itself with a fingerprint of its
// own, and why the destructive steps run on new accounts or restrict themselves to what they
// created or looked up.
class DevServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<test::DevServices>();
        ASSERT_TRUE(server->start(QStringLiteral("rpc-devserver"))) << server->output().toStdString();
    }
    static void TearDownTestSuite() { server.reset(); }

    void TearDown() override { rpctest::cleanUp(); }
    // freshInstall builds a client of its own, so useBase has to follow it; the other way round
    // the client would lose the development address.
    void SetUp() override
    {
        rpctest::freshInstall();
        rpctest::useBase(server->baseUrl());
    }

    // A device id for this machine, as the start-up screen gets it.
    static void identify(const QString &fingerprint)
    {
        // The id has to be in AppInfo before a registration or login: the backend refuses a login
        // from an id it did not issue with -406. freshInstall empties it, so every test that needs
        // one asks again.
        AppInfo::_instance().udid = test::await(UserProxy::instance().udid(fingerprint));
    }
    // Takes over the session in an answer that carries "token" and "id". An answer lacking them
    // would store an empty token and id 0, which shows up as -401 in the next call that needs a
    // session.
    static void adopt(const QJsonObject &answer)
    {
        test::await(rpctest::session().setToken(answer.value("token").toString(), answer.value("id").toInteger()));
    }
    static void signIn(const QString &account, const QString &password, const QString &fingerprint)
    {
        test::signIn(account, password, fingerprint);
    }

    // The code of the JrpcError the task fails with (0: it did not fail).
    template <class T>
    static qint64 codeOf(QCoro::Task<T> task)
    {
        // Only a JrpcError is turned into a code. An exception of another type passes through and
        // fails the test, so it cannot be mistaken for the 0 that stands for success.
        try {
            test::await(std::move(task));
        } catch (const JrpcError &e) {
            return e.code();
        }
        return 0;
    }

    static std::unique_ptr<test::DevServices> server;
};

// Held by pointer so that the services start in SetUpTestSuite and stop in TearDownTestSuite, not
// during static initialisation and program exit.
std::unique_ptr<test::DevServices> DevServer::server;

TEST_F(DevServer, NewDeviceRegistersAndGetsNodesPlansAndAProfile)
{
    identify(QStringLiteral("fp-rpc-new"));
    ASSERT_FALSE(AppInfo::_instance().udid.isEmpty());
    const QJsonObject registered = test::await(UserProxy::instance().register_(QStringLiteral("0"), true));
    EXPECT_GT(registered.value("isNew").toInteger(), 0);
    // Everything from here on needs the session; without it info would already end in -401.
    adopt(registered);

    const QJsonObject info = test::await(UserProxy::instance().info());
    EXPECT_FALSE(info.value("username").toString().isEmpty());
    EXPECT_FALSE(info.value("passwordSet").toBool());

    const QList<UserPlan> plans = test::await(UserProxy::instance().plans());
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans.first().name(), QStringLiteral("試用"));
    // The LL suffix makes the product 64 bits wide. 2 * 1024 * 1024 * 1024 is 2147483648, one more
    // than a 32-bit int can hold.
    EXPECT_EQ(plans.first().dataQuota, 2LL * 1024 * 1024 * 1024);
    EXPECT_FALSE(plans.first().hasExpired());

    const QList<NodeGroup> groups = test::await(NodeProxy::instance().list());
    ASSERT_FALSE(groups.isEmpty());
    int nodes = 0;
    // Becomes true once any node in any group has an empty address together with port 0. Such
    // nodes are legitimate list entries, so the client has to keep them instead of dropping them
    // as incomplete.
    bool someWithoutLatencyEndpoint = false;
    for (const NodeGroup &g : groups) {
        for (const Node &n : g.items) {
            ++nodes;
            EXPECT_EQ(n.group, g.name);
            someWithoutLatencyEndpoint |= n.address.isEmpty() && n.port == 0;
        }
    }
    EXPECT_GE(nodes, 6);
    EXPECT_TRUE(someWithoutLatencyEndpoint);

    const std::optional<Node> recommended = test::await(NodeProxy::instance().recommended());
    ASSERT_TRUE(recommended.has_value());
    // A node from list carries its group's name, as checked above, but the recommended one arrives
    // outside any group and its group stays empty.
    EXPECT_EQ(recommended->group, "");
    const QJsonObject profile = test::await(NodeProxy::instance().acquire(recommended->id, recommended->nodeId));
    EXPECT_TRUE(profile.value("uri").toString().startsWith("ssr://"));
    // Only the type matters: either value is acceptable, but a field that is absent or a number
    // would not be.
    EXPECT_TRUE(profile.value("udp").isBool());

    const QList<Plan> shop = test::await(PlanProxy::instance().list());
    ASSERT_FALSE(shop.isEmpty());
    for (const Plan &p : shop)
        EXPECT_GT(p.price, 0) << p.name.toStdString();
    const QList<QStringList> table = test::await(PlanProxy::instance().compare());
    ASSERT_FALSE(table.isEmpty());
    // Checks the width of the first row only; later rows are not looked at.
    EXPECT_EQ(table.first().size(), 4);

    const QList<Device> devices = test::await(UserProxy::instance().devices(true));
    ASSERT_EQ(devices.size(), 1);
    EXPECT_TRUE(devices.first().current);
    // The name is the manufacturer and model that freshInstall put into AppInfo, "Acme" and "Box",
    // joined by a space. Changing the identity there changes this expectation.
    EXPECT_EQ(devices.first().name, "Acme Box");
}

TEST_F(DevServer, SeededAccountSeesItsOrdersCouponsTicketsAndUpgrades)
{
    signIn(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"), QStringLiteral("fp-rpc-demo"));

    const auto upgrades = test::await(UserProxy::instance().upgradePlan());
    // The answer is a map from plan type to the upgrades on offer. This account has a single entry
    // under key 1, and its first offer is of type 2.
    ASSERT_EQ(upgrades.size(), 1);
    EXPECT_EQ(upgrades.firstKey(), 1) << "PRO upgrades";
    ASSERT_FALSE(upgrades.first().isEmpty());
    EXPECT_EQ(upgrades.first().first().type, 2);

    const QList<Order> orders = test::await(OrderProxy::instance().list(true));
    ASSERT_FALSE(orders.isEmpty());
    // A date the client could not parse would leave an invalid createdAt without raising an error,
    // so it is checked explicitly.
    for (const Order &o : orders)
        EXPECT_TRUE(o.createdAt.isValid());

    const QList<Coupon> all = test::await(CouponProxy::instance().list(true));
    // The extra 0 narrows the list to the usable coupons. The strict comparison below needs the
    // seeded account to hold at least one coupon that is not usable.
    const QList<Coupon> usable = test::await(CouponProxy::instance().list(true, 0));
    EXPECT_GT(all.size(), usable.size());
    // check works as a high-water mark: 0 returns every usable coupon along with the latest id,
    // and passing that id back returns nothing, because no coupon is newer.
    const CouponProxy::Check fresh = test::await(CouponProxy::instance().check(0));
    EXPECT_EQ(fresh.coupons.size(), usable.size());
    EXPECT_GT(fresh.latestId, 0);
    EXPECT_TRUE(test::await(CouponProxy::instance().check(fresh.latestId)).coupons.isEmpty());

    const QList<Ticket> tickets = test::await(TicketProxy::instance().list(true));
    ASSERT_FALSE(tickets.isEmpty());
    const Ticket detail = test::await(TicketProxy::instance().detail(tickets.first().ticketId));
    EXPECT_EQ(detail.title, tickets.first().title);
    // Sending a reply returns the whole conversation, not just the new entry. detail was read
    // before the reply, so the expected size is its count plus one, with the new text last.
    const QList<TicketResp> conversation = test::await(TicketProxy::instance().response(detail.ticketId, QStringLiteral("還是不行")));
    ASSERT_EQ(conversation.size(), detail.responses.size() + 1);
    EXPECT_EQ(conversation.last().content, QStringLiteral("還是不行"));

    const QJsonObject share = test::await(ShareProxy::instance().info(QString()));
    EXPECT_TRUE(share.value("url").toString().contains("invite="));
    EXPECT_TRUE(share.value("rewards").isDouble());
}

TEST_F(DevServer, PaymentFlowFromOrderToPaidState)
{
    signIn(QStringLiteral("10000002"), QStringLiteral("lite1234"), QStringLiteral("fp-rpc-pay"));
    const QStringList channels = test::await(SystemProxy::instance().paymentChannels(true));
    EXPECT_EQ(channels, (QStringList{"alipay", "wechatpay"}));
    const QList<Plan> plans = test::await(PlanProxy::instance().list());
    // The order is made with the first plan and the first channel on offer, so the amount below
    // must equal that plan's full price.
    const QJsonObject payment = test::await(OrderProxy::instance().create(plans.first().id, 0, channels.first()));
    const QString tradeNo = payment.value("outTradeNo").toString();
    ASSERT_FALSE(tradeNo.isEmpty());
    EXPECT_EQ(payment.value("amount").toInteger(), plans.first().price);
    // State 1 is an order still waiting for payment; the same number picks out the unpaid order in
    // the repay test.
    EXPECT_EQ(test::await(OrderProxy::instance().query(tradeNo, false)), 1);

    // The payment is simulated through a development route with a separate HTTP client, so the API
    // client learns of it only by querying the order again.
    devtest::Client helper = server->client();
    ASSERT_EQ(helper.get(QStringLiteral("/__dev/pay?out_trade_no=%1").arg(tradeNo)).status, 200);
    // Any state other than 1 will do: the test is about leaving the unpaid state, not about which
    // state follows.
    EXPECT_NE(test::await(OrderProxy::instance().query(tradeNo, true)), 1);
}

TEST_F(DevServer, FreshAccountChangesItsOwnState)
{
    identify(QStringLiteral("fp-rpc-changes"));
    // A newly registered account is needed because the steps below work once only: an inviter can
    // be bound a single time, and a first password needs no current one only while none is set.
    adopt(test::await(UserProxy::instance().register_(QStringLiteral("0"), false)));

    // Bind an e-mail address with a code (type 0 goes with the session).
    test::await(UserProxy::instance().sendCode(QStringLiteral("fresh@tiro.test"), 0));
    // The code is read from the development mailbox. The services outlive this test, so the
    // address is one the other tests do not send codes to.
    const auto mailbox = server->client().get(QStringLiteral("/__dev/mailbox?email=fresh@tiro.test"));
    const QString code = mailbox.body.value("codes").toArray().first().toObject().value("code").toString();
    test::await(UserProxy::instance().confirmCode(QStringLiteral("fresh@tiro.test"), code, 0));
    EXPECT_EQ(test::await(UserProxy::instance().info()).value("email").toString(), "fresh@tiro.test");

    // An inviter once, a password without a current one, a redeemed code.
    test::await(UserProxy::instance().bindInviter(QStringLiteral("DEMO01")));
    // The second inviter is a different code from the first, so -403 comes from the account
    // already having one, not from repeating the same value.
    EXPECT_EQ(codeOf(UserProxy::instance().bindInviter(QStringLiteral("LITE02"))), -403);
    // The answer to a password change carries a token, which is adopted so that the calls after it
    // run in the session the backend now expects.
    adopt(test::await(UserProxy::instance().changePassword(QStringLiteral("first-pass"))));
    EXPECT_TRUE(test::await(UserProxy::instance().info()).value("passwordSet").toBool());
    const QJsonObject redeemed = test::await(UserProxy::instance().redeem(QStringLiteral("PRO7DAYS")));
    EXPECT_EQ(redeemed.value("uri").toString(), "/personal/plans");
    EXPECT_EQ(codeOf(UserProxy::instance().redeem(QStringLiteral("PRO7MORE"))), -403) << "one code per batch";
    // The redeemed plan is listed ahead of the trial plan the account started with, so first() is
    // PRO.
    EXPECT_EQ(test::await(UserProxy::instance().plans()).first().name(), "PRO");

    // A ticket from creation to closing.
    test::await(TicketProxy::instance().create(1, QStringLiteral("慢"), QStringLiteral("晚上很慢")));
    const QList<Ticket> tickets = test::await(TicketProxy::instance().list(true));
    // The account is new, so the ticket just created is the only one, and first() below cannot
    // pick another.
    ASSERT_EQ(tickets.size(), 1);
    test::await(TicketProxy::instance().close(tickets.first().ticketId));
    // State 2 is a closed ticket. It is read back through detail, so the check covers what the
    // backend stored and not merely that close returned.
    EXPECT_EQ(test::await(TicketProxy::instance().detail(tickets.first().ticketId)).state, 2);
}

TEST_F(DevServer, SeededAccountPaysAgainUpgradesAndRemovesADevice)
{
    signIn(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"), QStringLiteral("fp-rpc-demo-pay"));
    // 0 means no unpaid order was found. With several, the loop keeps the last one listed, and any
    // of them can be paid again.
    qint64 unpaid = 0;
    for (const Order &o : test::await(OrderProxy::instance().list(true)))
        if (o.state == 1)
            unpaid = o.id;
    ASSERT_NE(unpaid, 0);
    EXPECT_FALSE(test::await(OrderProxy::instance().repay(unpaid)).value("outTradeNo").toString().isEmpty());

    const auto offers = test::await(UserProxy::instance().upgradePlan());
    ASSERT_TRUE(offers.contains(1));
    const UserProxy::Upgrade offer = offers.value(1).first();
    // The client sends back the amount it was offered and the backend compares it with its own.
    // The exact figure is accepted, while one unit more is answered with -404, so a stale or
    // altered price cannot create an order.
    const QJsonObject upgrade = test::await(OrderProxy::instance().createUpgrade(1, offer.type, offer.amount, QStringLiteral("wechatpay")));
    EXPECT_EQ(upgrade.value("amount").toInteger(), offer.amount);
    EXPECT_EQ(codeOf(OrderProxy::instance().createUpgrade(1, offer.type, offer.amount + 1, QStringLiteral("wechatpay"))), -404);

    const QList<Device> devices = test::await(UserProxy::instance().devices(true));
    qint64 current = 0, other = 0;
    // The conditional picks which variable to assign. For devices {7, current} and {9, not
    // current}, current becomes 7 and other 9; with several others, the last listed wins.
    for (const Device &d : devices)
        (d.current ? current : other) = d.id;
    ASSERT_NE(current, 0);
    ASSERT_NE(other, 0);
    // The device in use cannot be removed, and the refusal leaves the list untouched. Only the
    // second call deletes, hence exactly one device fewer at the end.
    EXPECT_EQ(codeOf(UserProxy::instance().deleteDevice(current)), -403);
    test::await(UserProxy::instance().deleteDevice(other));
    EXPECT_EQ(test::await(UserProxy::instance().devices(true)).size(), devices.size() - 1);
}

TEST_F(DevServer, SystemContentAndVersions)
{
    // Only a device id is obtained and no session is adopted, so this also shows that the system
    // calls work before sign-in.
    identify(QStringLiteral("fp-rpc-system"));
    const QJsonObject config = test::await(SystemProxy::instance().config());
    EXPECT_TRUE(config.value("apis").isString());
    EXPECT_TRUE(config.value("websiteEnabled").toBool());
    EXPECT_EQ(test::await(SystemProxy::instance().support()).value("email").toString(), "support@tiro.test");
    EXPECT_EQ(test::await(SystemProxy::instance().ads()).size(), 3);
    const QList<Website> sites = test::await(SystemProxy::instance().websites());
    ASSERT_EQ(sites.size(), 7);
    EXPECT_EQ(sites.first().nodes, (QList<qint64>{3, 5}));
    EXPECT_EQ(test::await(SystemProxy::instance().helps()).size(), 4);
    EXPECT_EQ(test::await(SystemProxy::instance().versions()).size(), 2);
    EXPECT_EQ(test::await(SystemProxy::instance().checkVersion(false)), std::nullopt) << "version code 123 is the newest";
    // The version is read at the time of the call, so lowering it is enough to turn the same
    // request into an offer. It needs no restoring, as freshInstall sets it to 123 again.
    AppInfo::_instance().versionCode = QStringLiteral("1");
    const auto newer = test::await(SystemProxy::instance().checkVersion(false));
    ASSERT_TRUE(newer.has_value()) << "the build's version code is below the seeded versions";
    EXPECT_FALSE(newer->value("uri").toString().isEmpty());
}

TEST_F(DevServer, AccountRecoveryAndCodes)
{
    // Recovery by order number signs the account in on this device.
    identify(QStringLiteral("fp-rpc-recover"));
    // An order number replaces the password here, but the device id must still come first, as with
    // any other login.
    adopt(test::await(UserProxy::instance().loginByTradeNo(QStringLiteral("T20261101000001"))));
    EXPECT_EQ(test::await(UserProxy::instance().info()).value("email").toString(), "demo@tiro.test");

    // A recovery code (type 1) goes out without a session.
    test::await(rpctest::session().clearToken());
    test::await(UserProxy::instance().sendCode(QStringLiteral("expired@tiro.test"), 1));
    const auto codes = server->client().get(QStringLiteral("/__dev/mailbox?email=expired@tiro.test"));
    ASSERT_EQ(codes.status, 200);
    // Absent fields fall through this chain as an empty string, so the assertion below reports an
    // empty mailbox together with its content before the code is used.
    const QString code = codes.body.value("codes").toArray().first().toObject().value("code").toString();
    ASSERT_FALSE(code.isEmpty()) << QJsonDocument(codes.body).toJson().toStdString();
    test::await(UserProxy::instance().confirmCode(QStringLiteral("expired@tiro.test"), code, 1));
    adopt(test::await(UserProxy::instance().resetPasswordByEmail(QStringLiteral("expired@tiro.test"), QStringLiteral("newpass456"))));
    // The new password is the first argument and the current one the second: "newpass456", set by
    // the reset just above, is replaced by "expired123". It would fail if the reset had not taken
    // effect.
    adopt(test::await(UserProxy::instance().changePassword(QStringLiteral("expired123"), QStringLiteral("newpass456"))));
    test::await(UserProxy::instance().logout());
    // logout has to end the session on this side or the backend's; either way the next call that
    // needs one must report -401.
    EXPECT_EQ(codeOf(UserProxy::instance().info()), -401);
}

TEST_F(DevServer, BackendErrorsReachTheCallerWithTheirCodes)
{
    identify(QStringLiteral("fp-rpc-errors"));
    // Each case holds a function, not a task, because a QCoro task starts running as soon as it is
    // created. This way a request goes out only when the loop reaches its row, one after the
    // other.
    struct Case {
        const char *what;
        std::function<QCoro::Task<void>()> call;
        qint64 code;
    };
    // Drops the result so that tasks of different types fit the one signature in Case. The task is
    // taken by value and so lives in the coroutine's own frame, and its exception passes through
    // co_await to codeOf.
    auto ignore = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
    // These rows run with a device id but no session, so they have to come before signIn. The
    // wrong password and the unbound address share -401 with the absent session.
    const Case loggedOut[] = {
        {"no session", [&] { return ignore(UserProxy::instance().info()); }, -401},
        {"wrong password", [&] { return ignore(UserProxy::instance().login("demo@tiro.test", "nope-nope")); }, -401},
        {"unknown order number", [&] { return ignore(UserProxy::instance().loginByTradeNo("T0")); }, -404},
        {"recovery for an unbound address", [&] { return ignore(UserProxy::instance().sendCode("nobody@tiro.test", 1)); }, -401},
    };
    for (const Case &c : loggedOut)
        EXPECT_EQ(codeOf(c.call()), c.code) << c.what;

    signIn(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"), QStringLiteral("fp-rpc-errors"));
    // These rows need the session from signIn, because a call without one stops at -401 and hides
    // the code expected here. A redeem code has three distinct failures: -404 unknown, -409 used,
    // -410 expired. An offline node is deliberately indistinguishable from an unknown one.
    const Case signedIn[] = {
        {"unknown redeem code", [&] { return ignore(UserProxy::instance().redeem("NOSUCHCODE")); }, -404},
        {"used redeem code", [&] { return ignore(UserProxy::instance().redeem("USEDCODE")); }, -409},
        {"expired redeem code", [&] { return ignore(UserProxy::instance().redeem("OLDCODE1")); }, -410},
        {"wrong current password", [&] { return ignore(UserProxy::instance().changePassword("whatever1", "wrong-one")); }, -403},
        {"unsupported payment channel", [&] { return ignore(OrderProxy::instance().create(1, 0, "unionpay")); }, -400},
        {"unknown node", [&] { return ignore(NodeProxy::instance().acquire(999, 0)); }, -404},
        {"offline node", [&] { return ignore(NodeProxy::instance().acquire(4, 0)); }, -404},
        {"unknown ticket", [&] { return ignore(TicketProxy::instance().detail(999999)); }, -404},
        {"e-mail already bound", [&] { return ignore(UserProxy::instance().sendCode("new@tiro.test", 0)); }, -401},
    };
    for (const Case &c : signedIn)
        EXPECT_EQ(codeOf(c.call()), c.code) << c.what;

    // A device whose id the backend never issued may not sign in.
    AppInfo::_instance().udid = QStringLiteral("not-issued");
    // The credentials are the ones that signed in above, so the device id is the only thing left
    // to refuse, and it has a code of its own.
    EXPECT_EQ(codeOf(UserProxy::instance().login(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"))), -406);
}

TEST_F(DevServer, EndedSessionIsMinus401)
{
    signIn(QStringLiteral("10000002"), QStringLiteral("lite1234"), QStringLiteral("fp-rpc-ended"));
    // Shows that the session works before it is ended; otherwise the -401 below could come from a
    // sign-in that never took hold.
    EXPECT_EQ(codeOf(NodeProxy::instance().list(true)), 0);
    ASSERT_EQ(server->client().get(QStringLiteral("/__dev/expire_sessions?user_id=%1").arg(rpctest::session().id())).status, 200);
    // The same call now has to reach the backend. An answer kept from the first call would hide
    // that the session has ended.
    EXPECT_EQ(codeOf(NodeProxy::instance().list(true)), -401);
}

} // namespace
