/*
 * Holds the connection and display settings in memory, mirrors changes to SettingService and
 * passes those that matter to a running VpnService. onInit loads the stored values, and the
 * getters then answer from the fields. The setters differ in order: the two modes are stored
 * before the field changes, while website shortcuts and ports change the field and signal first.
 */
#include "controllers/SettingsController.h"

#include "kit/AppAlertDialog.h"
#include "runtime/ServiceRegistry.h"
#include "services/VpnService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

#include <QPointer>

#include <algorithm>

// The label is derived from both modes, so a change in either one has to refresh it.
SettingsController::SettingsController(QObject *parent)
    : QObject(parent)
{
    connect(this, &SettingsController::proxyModeChanged, this, &SettingsController::modeLabelChanged);
    connect(this, &SettingsController::wintunModeChanged, this, &SettingsController::modeLabelChanged);
}

SettingsController *SettingsController::find()
{
    return ServiceRegistry::instance().find<SettingsController>();
}

void SettingsController::onInit()
{
    // A missing value compares unequal to any number. Without stored settings the proxy mode is
    // therefore "all", transparent mode is off and website shortcuts are on.
    const auto &settings = SettingService::instance();
    m_proxyMode = settings.getInt(QLatin1String(SettingKeys::kProxyMode)) == 1 ? ProxyMode::smart : ProxyMode::all;
    m_wintunMode = settings.getInt(QLatin1String(SettingKeys::kWintunMode)) == 1;
    m_websiteNav = settings.getInt(QLatin1String(SettingKeys::kWebsiteNav)) != 0;
    // 0 means the engine picks the port.
    m_httpPort = int(std::max<qint64>(0, settings.getInt(QLatin1String(SettingKeys::kHttpPort)).value_or(0)));
    // Missing and negative values both end as 0: a stored -5 gives 0, a stored 1080 stays 1080.
    m_socksPort = int(std::max<qint64>(0, settings.getInt(QLatin1String(SettingKeys::kSocksPort)).value_or(0)));
}

// Transparent mode takes precedence; the proxy mode shows in the label only while it is off.
QString SettingsController::modeLabel() const
{
    if (m_wintunMode)
        return QString::fromUtf8(kTransparent);
    return QString::fromUtf8(smartMode() ? kSmart : kGlobal);
}

QCoro::Task<void> SettingsController::setProxyMode(ProxyMode)
{
    QPointer<SettingsController> self(this);
    const ProxyMode next = m_proxyMode == ProxyMode::smart ? ProxyMode::all : ProxyMode::smart;
    co_await SettingService::instance().setInt(QLatin1String(SettingKeys::kProxyMode),
                                               next == ProxyMode::smart ? 1 : 0);
    // Done before the check on self, so a running connection gets the stored mode even if this
    // controller has been destroyed meanwhile.
    if (auto *vpn = ServiceRegistry::instance().find<VpnService>())
        vpn->proxyMode(next);  // applied to a running connection; not waited for
    if (!self)
        co_return;
    m_proxyMode = next;
    Q_EMIT proxyModeChanged();
}

QCoro::Task<void> SettingsController::setWintunMode(bool on)
{
    QPointer<SettingsController> self(this);
    if (on) {
        AlertOptions options;
        options.title = QString::fromUtf8(kWintunTitle);
        options.okLabel = QString::fromUtf8(AppAlertDialog::kOk);
        options.cancelLabel = QString::fromUtf8(AppAlertDialog::kCancel);
        // Anything but an explicit yes, including a dialog closed without an answer, leaves before
        // the setting is stored.
        if (co_await AppAlertDialog::show(QString::fromUtf8(kWintunText), options) != true)
            co_return;
    }
    co_await SettingService::instance().setInt(QLatin1String(SettingKeys::kWintunMode), on ? 1 : 0);
    // The value is stored even when it equals the current one; the signal is sent only for a real
    // change.
    if (!self || m_wintunMode == on)
        co_return;
    m_wintunMode = on;
    Q_EMIT wintunModeChanged();
}

void SettingsController::setWebsiteNav(bool on)
{
    if (on != m_websiteNav) {
        m_websiteNav = on;
        Q_EMIT websiteNavChanged();
    }
    SettingService::instance().setInt(QLatin1String(SettingKeys::kWebsiteNav), on ? 1 : 0);
}

QCoro::Task<bool> SettingsController::setHttpPort(int port)
{
    return _setPort(&SettingsController::m_httpPort, SettingKeys::kHttpPort, port);
}

QCoro::Task<bool> SettingsController::setSocksPort(int port)
{
    return _setPort(&SettingsController::m_socksPort, SettingKeys::kSocksPort, port);
}

// Shared by both ports: the member pointer picks the field and the key picks the stored setting.
// Key and field must belong together, or the value shown would differ from the one loaded next
// time.
QCoro::Task<bool> SettingsController::_setPort(int SettingsController::*field, const char *key, int port)
{
    if (this->*field == port)
        co_return false;
    this->*field = port;
    Q_EMIT portsChanged();
    // The port choice of the rebuilt connection reads the stored value.
    SettingService::instance().setInt(QLatin1String(key), port);
    // No member is touched after this wait, which is why no guard pointer is kept. The result is
    // true even without a registered VpnService, since the port did change.
    if (auto *vpn = ServiceRegistry::instance().find<VpnService>())
        co_await vpn->reconnect();
    co_return true;
}
