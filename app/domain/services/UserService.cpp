/*
 * Keeps the signed-in user's account fields, plans and payment channels in memory and tells the
 * screens about changes by signal. Account fields come from the settings at init() and are then
 * overwritten by update(), which also saves them. Plans come from the backend; a text copy of the
 * current one is stored for the user, so that currentPlanWithCache() can answer before the list
 * arrives. Requests to the backend are awaited before the fields they fill are touched, so a
 * failed request leaves the old values standing.
 */
#include "services/UserService.h"

#include "rpc/CouponProxy.h"
#include "rpc/SystemProxy.h"
#include "runtime/Presenter.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

UserService::UserService(QObject *parent)
    : QObject(parent)
{
}

std::unique_ptr<UserService> UserService::init()
{
    auto service = std::make_unique<UserService>();
    service->_load();
    return service;
}

UserService &UserService::instance()
{
    return ServiceRegistry::instance().get<UserService>();
}

void UserService::setNewVersion(bool value)
{
    if (value == m_newVersion)
        return;
    m_newVersion = value;
    Q_EMIT newVersionChanged();
}

// State 0 marks a plan in force; when several have it, the order of the list decides.
std::optional<UserPlan> UserService::currentPlan() const
{
    for (const UserPlan &plan : m_plans) {
        if (plan.state == 0)
            return plan;
    }
    return std::nullopt;
}

// The live list goes first, so a stored plan never hides a newer one.
std::optional<UserPlan> UserService::currentPlanWithCache() const
{
    if (auto plan = currentPlan())
        return plan;
    return UserPlan::fromStorage();
}

void UserService::_load()
{
    auto &settings = SettingService::instance();
    m_username = settings.getString(key(SettingKeys::kUsername)).value_or(QString());
    m_email = settings.getString(key(SettingKeys::kEmail)).value_or(QString());
    m_inviteCode = settings.getString(key(SettingKeys::kInviteCode)).value_or(QString());
    m_inviterCode = settings.getString(key(SettingKeys::kInviterCode)).value_or(QString());
    m_passwordSet = settings.getBool(key(SettingKeys::kPasswordSet)).value_or(false);
    // -1 stands for a level not known yet, the same value reset() puts back.
    m_level = int(settings.getInt(key(SettingKeys::kUserLevel)).value_or(-1));
    Q_EMIT userChanged();
}

void UserService::_save()
{
    auto &settings = SettingService::instance();
    settings.setString(key(SettingKeys::kUsername), m_username);
    settings.setString(key(SettingKeys::kEmail), m_email);
    settings.setString(key(SettingKeys::kInviteCode), m_inviteCode);
    settings.setString(key(SettingKeys::kInviterCode), m_inviterCode);
    settings.setBool(key(SettingKeys::kPasswordSet), m_passwordSet);
    settings.setInt(key(SettingKeys::kUserLevel), m_level);
}

void UserService::setPlans(QList<UserPlan> plans)
{
    m_plans = std::move(plans);
    Q_EMIT plansChanged();
}

QCoro::Task<void> UserService::update(QVariantMap map)
{
    // Tests for the key and not for a value: a key that is present but null empties the field,
    // while a missing key leaves it alone.
    const auto text = [&map](const char *name, QString &field) {
        if (map.contains(QLatin1String(name)))
            field = map.value(QLatin1String(name)).toString();
    };
    text("username", m_username);
    text("email", m_email);
    text("inviteCode", m_inviteCode);
    text("inviterCode", m_inviterCode);
    if (map.contains(QStringLiteral("passwordSet")))
        m_passwordSet = map.value(QStringLiteral("passwordSet")).toBool();
    if (map.contains(QStringLiteral("level")))
        m_level = map.value(QStringLiteral("level")).toInt();
    // Listeners already see the new fields, though the writes have not begun.
    Q_EMIT userChanged();
    _save();
    co_return;
}

QCoro::Task<bool> UserService::updateInfo()
{
    const QJsonObject info = co_await UserProxy::instance().info();
    co_await update(info.toVariantMap());
    co_return true;
}

QCoro::Task<bool> UserService::updatePlans(bool withUpgrade)
{
    // The list is replaced, and its signal sent, before the stored copy is brought in line below.
    setPlans(co_await UserProxy::instance().plans());
    auto &settings = SettingService::instance();
    const auto stored = settings.getUserString(key(SettingKeys::kCurrentPlan));
    if (const auto plan = currentPlan()) {
        // Fetched only on request and only with a plan in force; without one the earlier offers
        // stay as they are.
        if (withUpgrade)
            m_upgradeOptions = co_await UserProxy::instance().upgradePlan();
        const QString text = plan->toString();
        // Written only when the text differs, so a repeated refresh with an unchanged plan costs
        // no write.
        if (stored != text)
            settings.setUserString(key(SettingKeys::kCurrentPlan), text);
    } else if (stored) {
        // With no plan in force the stored copy must go, or currentPlanWithCache() would keep
        // returning the old plan.
        settings.setUserString(key(SettingKeys::kCurrentPlan), std::nullopt);
    }
    co_return true;
}

QCoro::Task<bool> UserService::getPaymentChannels()
{
    m_paymentChannels = co_await SystemProxy::instance().paymentChannels(true);
    Q_EMIT paymentChannelsChanged();
    co_return true;
}

// Brings the account fields back to their starting values, empties the plan list and saves the
// blank fields over the stored ones, so the next start does not show the previous account.
QCoro::Task<void> UserService::reset()
{
    m_username.clear();
    m_email.clear();
    m_inviteCode.clear();
    m_inviterCode.clear();
    m_passwordSet = false;
    m_level = -1;
    Q_EMIT userChanged();
    setPlans({});
    _save();
    co_return;
}

QCoro::Task<void> UserService::checkCoupons()
{
    auto &settings = SettingService::instance();
    // The highest coupon id announced so far, kept per user; 0 when none has been.
    const qint64 latest = settings.getUserInt(key(SettingKeys::kLatestCoupon)).value_or(0);
    const CouponProxy::Check check = co_await CouponProxy::instance().check(latest);
    // Stored before the dialog opens, so closing it does not bring the same announcement back.
    // With 7 stored and 9 reported, the next check starts from 9; a lower id never moves the mark
    // back.
    if (check.latestId > latest)
        settings.setUserInt(key(SettingKeys::kLatestCoupon), check.latestId);
    if (check.coupons.isEmpty())
        co_return;

    // The window shows coupon cards; each title with its expiry stands in
    // where there is none.
    QStringList lines;
    // Title and expiry are escaped because they are set between tags: a "<" in a title stays text.
    for (const Coupon &coupon : check.coupons)
        lines << coupon.title.toHtmlEscaped() + QStringLiteral("<br><small>") + coupon.expiresAt.toHtmlEscaped() + QStringLiteral("</small>");
    AlertRequest request;
    request.text = lines.join(QStringLiteral("<br>"));
    request.coupons = std::make_shared<const QList<Coupon>>(check.coupons);
    request.okLabel = QStringLiteral("查看");
    request.cancelLabel = QStringLiteral("關閉");
    // Closing the dialog without an answer counts as no, and the user stays on the present screen.
    if ((co_await Presenter::instance().alert(std::move(request))).value_or(false))
        Presenter::instance().pushNamed(QStringLiteral("/personal/coupons"));
}
