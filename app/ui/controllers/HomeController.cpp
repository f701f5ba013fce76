/*
 * Fills the home screen when it opens, then keeps the account's plans fresh. onInit starts the
 * load, the plan timer and the application state connection; onClose ends the last two, while a
 * load still running notices a destroyed controller through its QPointer. _load goes from
 * configuration to support addresses, account, plans, version and plan comparison: a configuration
 * failure is tolerated, a later exception ends the sequence. The periodic refresh also checks
 * whether a running VPN may still use its node.
 */
#include "controllers/HomeController.h"

#include "controllers/Version.h"
#include "http/TransportError.h"
#include "proxy/VpnChannel.h"
#include "rpc/Guards.h"
#include "rpc/PlanProxy.h"
#include "rpc/SystemProxy.h"
#include "rpc/TiroDio.h"
#include "rpc/UserProxy.h"
#include "runtime/ServiceRegistry.h"
#include "services/NodeService.h"
#include "services/UserService.h"
#include "services/VpnService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Logging.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <QCoro/QCoroTimer>

namespace {

// Splits on runs of whitespace and keeps the parts that accept approves, in order: "a  b c" is
// tried as a, b and c. A missing or non-string value reads as an empty string and gives an empty
// list.
QStringList splitAddresses(const QJsonValue &value, bool (*accept)(const QString &))
{
    QStringList kept;
    for (const QString &part : value.toString().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        if (accept(address))
            kept.append(address);
    }
    return kept;
}

// The guard is given a callable, so the pointer is checked again at each call: if the controller
// was destroyed before then, the load does nothing.
QCoro::Task<void> loadIfAlive(QPointer<HomeController> self)
{
    if (self)
        co_await self->_load();
}

// Only an expired session is the user's business here; the rest is logged.
QCoro::Task<void> loadGuarded(QPointer<HomeController> self)
{
    try {
        std::function<QCoro::Task<void>()> load = [self] { return loadIfAlive(self); };
        co_await api::sessionGuard(load);
    } catch (const std::exception &error) {
        qCInfo(lcApp) << "home not fully loaded:" << error.what();
    }
}

QCoro::Task<void> refreshPlans()
{
    co_await UserService::instance().updatePlans();
}

// The form of the refresh that _updatePlans hands to requestGuard: the session guard sits inside,
// the request guard outside.
QCoro::Task<void> refreshPlansInSession()
{
    std::function<QCoro::Task<void>()> refresh = &refreshPlans;
    co_await api::sessionGuard(refresh);
}

} // namespace

HomeController::HomeController(QObject *parent)
    : QObject(parent), m_version(new Version(this))
{
    m_planWatch.setInterval(kPlanWatchMs);
    // A refresh slower than the interval is not joined by a second one; that tick is skipped.
    connect(&m_planWatch, &QTimer::timeout, this, [this] {
        if (!m_updatingPlans)
            _updatePlans();
    });
}

HomeController::~HomeController() = default;

HomeController *HomeController::find()
{
    return ServiceRegistry::instance().find<HomeController>();
}

void HomeController::onInit()
{
    loadGuarded(this);
    _watchPlansChanged(true);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_lifecycle = connect(app, &QGuiApplication::applicationStateChanged, this,
                              &HomeController::didChangeAppLifecycleState);
}

void HomeController::onClose()
{
    disconnect(m_lifecycle);
    _watchPlansChanged(false);
}

void HomeController::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationSuspended) {
        _watchPlansChanged(false);
    } else if (state == Qt::ApplicationActive) {
        // The timer was stopped during suspension, so the plans may be older than one interval:
        // refresh at once, then begin a full new interval.
        if (!m_updatingPlans)
            _updatePlans();
        _watchPlansChanged(true);
    }
}

void HomeController::setDrawerOpen(bool open)
{
    // Equal values stop here, so the signal fires on real changes only.
    if (open == m_drawerOpen)
        return;
    m_drawerOpen = open;
    Q_EMIT drawerOpenChanged();
}

void HomeController::toggleDrawer()
{
    setDrawerOpen(!m_drawerOpen);
}

void HomeController::moveToBackground()
{
    VpnChannel::instance().moveToBackground();
}

QVariantList HomeController::planCompareVariant() const
{
    QVariantList rows;
    for (const QStringList &row : m_planCompare)
        rows.append(row);
    return rows;
}

void HomeController::_watchPlansChanged(bool on)
{
    if (on)
        m_planWatch.start();
    else
        m_planWatch.stop();
}

QCoro::Task<void> HomeController::_updatePlans()
{
    QPointer<HomeController> self(this);
    m_updatingPlans = true;
    std::function<QCoro::Task<void>()> refresh = &refreshPlansInSession;
    co_await api::requestGuard(refresh, /*silent=*/true);
    if (self)
        m_updatingPlans = false;

    // A connected user who lost the right to the node is disconnected.
    auto *vpn = ServiceRegistry::instance().find<VpnService>();
    // A null result means there is no VPN service to stop. This part uses no members, so it can
    // run even if the controller was destroyed during the refresh.
    if (!vpn || vpn->isStopped())
        co_return;
    if (!checkNodePermission(NodeService::instance().current()))
        VpnService::instance().disconnect();
}

QCoro::Task<void> HomeController::_load()
{
    QPointer<HomeController> self(this);
    auto &settings = SettingService::instance();
    const QString officialKey = QLatin1String(SettingKeys::kOfficialUrl);

    bool configured = false;
    try {
        const QJsonObject config = co_await SystemProxy::instance().config();
        if (!self)
            co_return;
        m_officialUrl = config.value(QStringLiteral("officialUrl")).toString();
        m_websiteEnabled = config.value(QStringLiteral("websiteEnabled")).toBool(false);
        m_whiteUser = config.value(QStringLiteral("whiteUser")).toBool(false);
        m_networkCheckUrls.clear();
        for (const char *key : {"ncPingUrl", "ncDownloadUrl1", "ncDownloadUrl2"}) {
            const QString url = config.value(QLatin1String(key)).toString();
            if (!url.isEmpty())
                m_networkCheckUrls.append(url);
        }
        // Sent before the address lists are updated and tested, so the screen does not wait for
        // that.
        Q_EMIT configChanged();
        const QStringList apis = splitAddresses(config.value(QStringLiteral("apis")), &TiroDio::isHttpUrl);
        const QStringList secure = splitAddresses(config.value(QStringLiteral("secure_urls")), &TiroDio::isSecureUrl);
        co_await TiroDio::instance().updateApis(apis, secure);
        co_await TiroDio::instance().forceTest();
        // Reached only after the address update and test: an exception in either also leaves this
        // false and selects the stored official address below.
        configured = true;
    } catch (const std::exception &error) {
        qCInfo(lcApp) << "configuration not loaded:" << error.what();
    }
    if (!self)
        co_return;
    if (!configured) {
        // The address saved by an earlier load stands in, or an empty string when none was saved.
        m_officialUrl = settings.getString(officialKey).value_or(QString());
        Q_EMIT configChanged();
    }
    settings.setString(officialKey, m_officialUrl);

    // An exception from here on leaves _load, so the account, plans and comparison after it are
    // not fetched; loadGuarded logs what the session guard lets through.
    co_await loadSupport();
    if (!self)
        co_return;

    // Each answer may arrive after logout has removed this controller.
    const QJsonObject info = co_await UserProxy::instance().info();
    if (!self)
        co_return;
    UserService::instance().update(info.toVariantMap());
    co_await UserService::instance().updatePlans(/*withUpgrade=*/true);
    if (!self)
        co_return;
    co_await m_version->checkVersion();
    if (!self)
        co_return;
    UserService::instance().checkCoupons();
    const QList<QStringList> compare = co_await PlanProxy::instance().compare();
    if (!self)
        co_return;
    m_planCompare = compare;
    Q_EMIT planCompareChanged();
}

QCoro::Task<void> HomeController::loadSupport()
{
    auto &settings = SettingService::instance();
    std::optional<QJsonObject> support;
    // The handlers below only record the outcome, because C++ forbids co_await inside a catch
    // block and the retry has to await.
    std::exception_ptr failure;
    bool networkFailure = false;
    try {
        support = co_await SystemProxy::instance().support();
    } catch (const TransportError &) {
        networkFailure = true;
    } catch (...) {
        // Failures other than transport ones are kept for the rethrow below, without a reset or a
        // second attempt.
        failure = std::current_exception();
    }
    if (networkFailure) {
        // A network failure may be a stale address list: start over once.
        co_await TiroDio::instance().reset();
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        try {
            support = co_await SystemProxy::instance().support();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Older versions kept the group address in the clear.
    co_await settings.setString(QLatin1String(SettingKeys::kObsoletePlainGroupUrl), std::nullopt);
    // Rethrown only after the obsolete key has been dealt with, so that step runs on failure as
    // well. Past this point support holds a value.
    if (failure)
        std::rethrow_exception(failure);
    settings.setCryptString(QLatin1String(SettingKeys::kGroupUrl),
                            support->value(QStringLiteral("groupUrl")).toString());
    settings.setString(QLatin1String(SettingKeys::kSupportEmail), support->value(QStringLiteral("email")).toString());
}
