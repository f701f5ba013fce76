/*
 * Fills the support channels from the backend, or from the settings when that call throws, and
 * then writes the outcome back to the settings. load() wraps the _load() coroutine, which sets all
 * four fields before it emits changed once. networkTestShown() is worked out on each read from the
 * home controller and the current plan.
 */
#include "controllers/SupportController.h"

#include "controllers/HomeController.h"
#include "kit/Messenger.h"
#include "rpc/SystemProxy.h"
#include "runtime/ServiceRegistry.h"
#include "services/UserService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Logging.h"

#include <QPointer>

SupportController::SupportController(QObject *parent) : QObject(parent)
{
    // networkTestShown() depends on the current plan, so a plan change has to refresh the bindings
    // too.
    connect(&UserService::instance(), &UserService::plansChanged, this, &SupportController::changed);
}

SupportController *SupportController::find()
{
    return ServiceRegistry::instance().find<SupportController>();
}

bool SupportController::networkTestShown() const
{
    const HomeController *home = HomeController::find();
    if (!home || home->networkCheckUrls().size() < 3)
        return false;
    const auto plan = UserService::instance().currentPlan();
    return plan && plan->curPayedUser();
}

AsyncResult SupportController::load(bool)
{
    return AsyncResult::of(_load());
}

QCoro::Task<bool> SupportController::_load()
{
    QPointer<SupportController> self(this);
    auto &settings = SettingService::instance();
    const QString officialKey = QLatin1String(SettingKeys::kOfficialUrl);
    const QString groupKey = QLatin1String(SettingKeys::kGroupUrl);
    const QString emailKey = QLatin1String(SettingKeys::kSupportEmail);
    const QString onlineKey = QLatin1String(SettingKeys::kOnlineSupportEnabled);

    // Tells a failed call from an empty answer: without a value the settings are read, while an
    // answer lacking a key gives an empty string or false and replaces the stored one.
    std::optional<QJsonObject> support;
    try {
        support = co_await SystemProxy::instance().support();
    } catch (const std::exception &error) {
        qCInfo(lcApp) << "support channels from the settings:" << error.what();
    }
    // The controller may be destroyed during the call; its members must not be touched after that.
    if (!self)
        co_return true;
    if (support) {
        m_officialUrl = support->value(QStringLiteral("officialUrl")).toString();
        m_groupUrl = support->value(QStringLiteral("groupUrl")).toString();
        m_email = support->value(QStringLiteral("email")).toString();
        m_onlineEnabled = support->value(QStringLiteral("onlineEnabled")).toBool(false);
    } else {
        m_officialUrl = settings.getString(officialKey).value_or(QString());
        // The group address is stored through the crypt pair, so its reading and writing must
        // change together.
        m_groupUrl = settings.getCryptString(groupKey).value_or(QString());
        m_email = settings.getString(emailKey).value_or(QString());
        m_onlineEnabled = settings.getBool(onlineKey).value_or(false);
    }
    Q_EMIT changed();
    settings.setString(officialKey, m_officialUrl);
    settings.setCryptString(groupKey, m_groupUrl);
    settings.setString(emailKey, m_email);
    settings.setBool(onlineKey, m_onlineEnabled);
    co_return true;
}

void SupportController::openOnline()
{
    Messenger::instance().show(QString::fromUtf8(kOnlineUnavailable));
}
