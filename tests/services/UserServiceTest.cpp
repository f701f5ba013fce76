// The user service against a loopback backend: the plan list and the current
// plan kept per user, account fields across restarts, and new coupons.
#include "RecordingPresenter.h"
#include "RoutedBackend.h"

#include "rpc/JrpcError.h"
#include "settings/SessionService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "services/UserService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

// Without expiresAt the key is left out altogether, so the plan has no expiry date.
QJsonObject planJson(int type, int state, const char *expiresAt = nullptr)
{
    QJsonObject plan{{QStringLiteral("type"), type},         {QStringLiteral("duration"), 2592000},
                     {QStringLiteral("dataQuota"), 500},     {QStringLiteral("dataUsed"), 20},
                     {QStringLiteral("maxDevices"), 3},      {QStringLiteral("state"), state}};
    if (expiresAt)
        plan.insert(QStringLiteral("expiresAt"), QLatin1String(expiresAt));
    return plan;
}

QJsonObject couponJson(int id, const char *title)
{
    return {{QStringLiteral("id"), id},          {QStringLiteral("type"), 1},
            {QStringLiteral("state"), 0},        {QStringLiteral("title"), QString::fromUtf8(title)},
            {QStringLiteral("discount"), "8"},   {QStringLiteral("updatedAt"), "2026-12-01 10:00:00"},
            {QStringLiteral("expiresAt"), "2026-12-31 23:59:59"}};
}

// Gives each test an empty installation, its own loopback backend and user 31 signed in, with a
// recorder in place of the window.
class Users : public ::testing::Test {
protected:
    void SetUp() override
    {
        rpctest::freshInstall();
        rpctest::useBase(backend.url());
        test::await(rpctest::session().setToken(QStringLiteral("token"), 31));
        log = &RecordingPresenter::install();
        // Created last because init() reads the stored account fields, which needs the fresh store
        // and the signed-in user in place.
        users = UserService::init();
    }

    QString storedPlan() const
    {
        return SettingService::instance().getUserString(QLatin1String(SettingKeys::kCurrentPlan)).value_or(QStringLiteral("<none>"));
    }

    // Members are destroyed in reverse order, so the service goes before the backend it talks to.
    RoutedBackend backend;
    RecordingPresenter::Log *log = nullptr;
    std::unique_ptr<UserService> users;
};

} // namespace

TEST_F(Users, TheFirstPlanInForceIsCurrentAndIsKeptForThisUser)
{
    // The first plan has state 2 and so is expired, which makes the second, type 4 and valid until
    // 2099, the current one.
    backend.result(QStringLiteral("users/plans"), QJsonArray{planJson(1, 2), planJson(4, 0, "2099-01-01T00:00:00Z")});
    // The options are keyed by plan type as text: the entry under "4" is what upgradeOptions()
    // returns for the number 4.
    backend.result(QStringLiteral("users/upgrade"),
                   QJsonObject{{QStringLiteral("upgradeInfo"),
                                QJsonObject{{QStringLiteral("4"), QJsonArray{QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("amount"), 1500}}}}}}});
    EXPECT_TRUE(test::await(users->updatePlans(true)));
    ASSERT_TRUE(users->currentPlan().has_value());
    EXPECT_EQ(users->currentPlan()->type, 4);
    EXPECT_FALSE(users->currentPlan()->hasExpired());
    // Compares the whole stored text, so that every field a restart would read back is covered.
    EXPECT_EQ(storedPlan(), users->currentPlan()->toString());
    ASSERT_EQ(users->upgradeOptions().value(4).size(), 1);
    EXPECT_EQ(users->upgradeOptions().value(4).first().amount, 1500);

    // Without upgrade the options are not asked for.
    EXPECT_TRUE(test::await(users->updatePlans()));
    // The count is still the 1 from the first update, although the plans themselves were fetched
    // again.
    EXPECT_EQ(backend.calls(QStringLiteral("users/upgrade")), 1);

    // No plan in force any more: the stored one goes too.
    backend.result(QStringLiteral("users/plans"), QJsonArray{planJson(1, 2)});
    EXPECT_TRUE(test::await(users->updatePlans(true)));
    EXPECT_FALSE(users->currentPlan().has_value());
    EXPECT_EQ(storedPlan(), QStringLiteral("<none>"));
    // Upgrades were requested this time, but without a current plan there is nothing to upgrade
    // from, so the count stays at 1.
    EXPECT_EQ(backend.calls(QStringLiteral("users/upgrade")), 1);
}

TEST_F(Users, TheStoredPlanStandsInUntilThePlansAreFetched)
{
    EXPECT_FALSE(users->currentPlanWithCache().has_value());
    test::await(SettingService::instance().setUserString(QLatin1String(SettingKeys::kCurrentPlan), QStringLiteral("1|30|100|0|3|null|null|0")));
    // The service was created before this plan was stored, so the value has to be read from the
    // settings when asked for, not once in init().
    const auto cached = users->currentPlanWithCache();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->type, 1);
    EXPECT_FALSE(cached->expiresAt.has_value());
    EXPECT_FALSE(users->currentPlan().has_value());
}

TEST_F(Users, AccountFieldsSurviveARestartAndResetClearsThem)
{
    test::await(users->update({{QStringLiteral("username"), QStringLiteral("10000001")},
                               {QStringLiteral("email"), QStringLiteral("demo@tiro.test")},
                               {QStringLiteral("passwordSet"), true},
                               {QStringLiteral("level"), 2}}));
    // A second update with another key adds to the first: the user name and the email are still
    // expected below.
    test::await(users->update({{QStringLiteral("inviterCode"), QStringLiteral("ABCD")}}));
    // A second service on the same settings plays the restart. It can know the fields only from
    // the store, as it shares nothing with the first object.
    auto restarted = UserService::init();
    EXPECT_EQ(restarted->username(), QStringLiteral("10000001"));
    EXPECT_EQ(restarted->email(), QStringLiteral("demo@tiro.test"));
    EXPECT_TRUE(restarted->isPasswordSet());
    EXPECT_EQ(restarted->inviterCode(), QStringLiteral("ABCD"));
    EXPECT_EQ(restarted->inviteCode(), QString());
    EXPECT_EQ(restarted->level(), 2);

    // Leaves out the email on purpose, to show that an answer changes the fields it has and no
    // others.
    backend.result(QStringLiteral("users/info"), QJsonObject{{QStringLiteral("username"), QStringLiteral("10000009")},
                                                             {QStringLiteral("inviteCode"), QStringLiteral("XYZ")}});
    EXPECT_TRUE(test::await(users->updateInfo()));
    EXPECT_EQ(users->username(), QStringLiteral("10000009"));
    EXPECT_EQ(users->inviteCode(), QStringLiteral("XYZ"));
    EXPECT_EQ(users->email(), QStringLiteral("demo@tiro.test")) << "absent keys stay";

    test::await(users->reset());
    restarted = UserService::init();
    EXPECT_EQ(restarted->username(), QString());
    EXPECT_EQ(restarted->email(), QString());
    EXPECT_FALSE(restarted->isPasswordSet());
    EXPECT_EQ(restarted->level(), -1);
    // After a reset the level is stored as -1 and not removed, so the setting still holds a value.
    EXPECT_EQ(SettingService::instance().getInt(QLatin1String(SettingKeys::kUserLevel)), std::optional<qint64>(-1));
}

TEST_F(Users, NewCouponsAreAnnouncedOnce)
{
    // The list holds the coupons to announce; the separate id is the mark to remember as the
    // latest one seen.
    backend.result(QStringLiteral("coupons/check"),
                   QJsonObject{{QStringLiteral("coupons"), QJsonArray{couponJson(11, "新用戶優惠"), couponJson(12, "<b>雙十二</b>")}},
                               {QStringLiteral("id"), 12}});
    // Set before the call, because the recorder answers a dialog as soon as it is shown. True
    // stands for the OK button, which leads to the coupon page.
    log->answer = true;
    test::await(users->checkCoupons());
    ASSERT_EQ(log->alerts.size(), 1u);
    const AlertRequest &dialog = log->alerts.front();
    EXPECT_EQ(dialog.okLabel, QStringLiteral("查看"));
    EXPECT_EQ(dialog.cancelLabel, QStringLiteral("關閉"));
    EXPECT_TRUE(dialog.text.contains(QStringLiteral("新用戶優惠")));
    // The second title contains tags, so the dialog must hold "&lt;b&gt;" where the title has
    // "<b>".
    const QString escaped = QStringLiteral("&lt;b&gt;") + QString::fromUtf8("雙十二");
    EXPECT_TRUE(dialog.text.contains(escaped)) << "titles are text, not markup";
    EXPECT_TRUE(dialog.text.contains(QStringLiteral("2026-12-31 23:59:59")));
    EXPECT_EQ(log->pushed, QStringList{QStringLiteral("/personal/coupons")});
    // The mark is kept per user, so another user on the same machine would still be told about
    // these coupons.
    EXPECT_EQ(SettingService::instance().getUserInt(QLatin1String(SettingKeys::kLatestCoupon)), std::optional<qint64>(12));

    // Nothing new: no dialog; a lower id never moves the mark back.
    backend.result(QStringLiteral("coupons/check"), QJsonObject{{QStringLiteral("coupons"), QJsonArray{}}, {QStringLiteral("id"), 3}});
    log->answer = false;
    test::await(users->checkCoupons());
    // The log still holds the first dialog, so a count of 1 means that no second one was shown.
    EXPECT_EQ(log->alerts.size(), 1u);
    EXPECT_EQ(SettingService::instance().getUserInt(QLatin1String(SettingKeys::kLatestCoupon)), std::optional<qint64>(12));
}

TEST_F(Users, PaymentChannelsAndBackendFailuresReachTheCaller)
{
    backend.result(QStringLiteral("system/payment_channels"), QJsonArray{"wechatpay", "unionpay", "alipay"});
    EXPECT_TRUE(test::await(users->getPaymentChannels()));
    // The second channel is dropped and the others keep the backend's order.
    EXPECT_EQ(users->paymentChannels(), (QStringList{QStringLiteral("wechatpay"), QStringLiteral("alipay")}));

    // The route now answers with HTTP 400 and an error object holding -401, which must come out of
    // updatePlans() as an exception and not as a false result.
    backend.error(QStringLiteral("users/plans"), -401);
    EXPECT_THROW(test::await(users->updatePlans()), JrpcError);
}
