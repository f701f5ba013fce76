/*
 * Derives what the settings screen displays from several sources: settings, the running
 * connection, the home and connect controllers, and the theme. Values other than the theme switch
 * are computed on each read, so the constructor's job is to turn the sources' signals into this
 * object's own. A port row shows the running proxy's port when that applies and the configured one
 * otherwise.
 */
#include "controllers/SettingsScreen.h"

#include "controllers/ConnectController.h"
#include "controllers/HomeController.h"
#include "controllers/SettingsController.h"
#include "kit/Theme.h"
#include "proxy/HttpProxy.h"
#include "runtime/ServiceRegistry.h"
#include "services/VpnService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

#include <QPointer>

namespace {

VpnService *vpn()
{
    return ServiceRegistry::instance().find<VpnService>();
}

// Null unless a connection is up and has an HTTP proxy. The pointer leads into that proxy's own
// data, so use it at once and do not store it.
const PortChooser::Ports *livePorts()
{
    VpnService *service = vpn();
    if (!service || !service->isConnected() || !service->httpProxy())
        return nullptr;
    return &service->httpProxy()->ports();
}

// Port 1080 gives "1080"; 0 gives kAutomatic.
QString configured(int port)
{
    return port > 0 ? QString::number(port) : QString::fromUtf8(SettingsScreen::kAutomatic);
}

} // namespace

// The controllers and the service are looked up once here, so they must be registered before this
// object is created for their signals to arrive.
SettingsScreen::SettingsScreen(QObject *parent)
    : QObject(parent)
    , m_settings(SettingsController::find())
    , m_dark(Theme::instance().dark())
{
    if (m_settings) {
        connect(m_settings, &SettingsController::portsChanged, this, &SettingsScreen::portsChanged);
        // The HTTP row depends on transparent mode and the proxy mode as well as on the ports, so
        // those changes count as port changes too.
        connect(m_settings, &SettingsController::wintunModeChanged, this, &SettingsScreen::portsChanged);
    }
    if (VpnService *service = vpn()) {
        connect(service, &VpnService::stateChanged, this, &SettingsScreen::portsChanged);
        connect(service, &VpnService::modeChanged, this, &SettingsScreen::portsChanged);
    }
    if (HomeController *home = HomeController::find())
        connect(home, &HomeController::configChanged, this, &SettingsScreen::websitesOfferedChanged);
    if (ConnectController *connectController = ConnectController::find())
        connect(connectController, &ConnectController::notificationsEnabledChanged, this, &SettingsScreen::notificationsChanged);
}

bool SettingsScreen::httpPortLive() const
{
    const bool wintun = m_settings && m_settings->wintunMode();
    // The order matters: a non-null livePorts() means vpn() found a service, so its mode can be
    // read.
    return livePorts() && !wintun && vpn()->mode() == ProxyMode::all;
}

QString SettingsScreen::httpPortText() const
{
    // Suppose the setting is 0 and the running proxy took 8123. In global mode the row reads 8123;
    // in smart or transparent mode it reads kAutomatic.
    if (httpPortLive())
        return QString::number(livePorts()->http);
    return configured(m_settings ? m_settings->httpPort() : 0);
}

bool SettingsScreen::socksPortLive() const
{
    return livePorts() != nullptr;
}

QString SettingsScreen::socksPortText() const
{
    // Unlike the HTTP row, this one ignores both modes: a live connection is enough.
    if (const PortChooser::Ports *ports = livePorts())
        return QString::number(ports->socks);
    return configured(m_settings ? m_settings->socksPort() : 0);
}

bool SettingsScreen::websitesOffered() const
{
    const HomeController *home = HomeController::find();
    return home && home->websiteEnabled();
}

bool SettingsScreen::notificationsEnabled() const
{
    const ConnectController *connectController = ConnectController::find();
    return connectController && connectController->notificationsEnabled();
}

void SettingsScreen::_changeDarkTheme(bool on)
{
    Theme::instance().setDark(on);
    // The theme and the stored choice are set regardless; the signal is sent only when the switch
    // moves.
    if (on != m_dark) {
        m_dark = on;
        Q_EMIT darkChanged();
    }
    SettingService::instance().setBool(QLatin1String(SettingKeys::kDarkTheme), on);
}

void SettingsScreen::_changeNotification(bool on)
{
    // The pointer and flag are parameters, not captures: parameters are copied into the coroutine,
    // whereas captures would vanish with the temporary lambda at the first suspension.
    [](QPointer<ConnectController> connect, bool enable) -> QCoro::Task<void> {
        if (!connect)
            co_return;
        const bool granted = co_await connect->syncNotificationPermission(enable);
        // Checked again because the controller may have been destroyed during the permission
        // request.
        if (!granted && connect)
            connect->cancelLocalNotification();
    }(QPointer<ConnectController>(ConnectController::find()), on);
}
