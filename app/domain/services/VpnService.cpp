/*
 * Puts one service between the application and the HttpProxy controller. Calls to connect,
 * disconnect or change the mode are forwarded as coroutines, and the controller's stateChanged
 * signal comes back through _onStateChanged into m_state, which the guards here test. The
 * controller is built in the constructor unless wintun mode is on and is dropped in onClose, so
 * methods check the pointer before they use it. A renewal runs disconnect, prepare and connect in
 * that order and stops at the first one that answers false.
 */
#include "services/VpnService.h"

#include "proxy/HttpProxy.h"
#include "rpc/Guards.h"
#include "rpc/NodeProxy.h"
#include "runtime/PlatformChannelService.h"
#include "runtime/Presenter.h"
#include "runtime/ServiceRegistry.h"
#include "services/NodeService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Logging.h"

#include <QPointer>

namespace {

// A logout takes a live connection down.
QCoro::Task<void> disconnectForLogout()
{
    // Tests for not stopped rather than connected, so that any state other than disconnected is
    // taken down.
    if (auto *vpn = ServiceRegistry::instance().find<VpnService>(); vpn && !vpn->isStopped())
        co_await vpn->disconnect();
}

} // namespace

VpnService::VpnService(QObject *parent)
    : QObject(parent)
{
    api::setLogoutStep(api::LogoutStep::Connection, disconnectForLogout);
    auto &settings = SettingService::instance();
    // Read once, as the property is declared CONSTANT. A missing value counts as 0 and gives
    // false.
    m_wintunMode = settings.getInt(QLatin1String(SettingKeys::kWintunMode)).value_or(0) == 1;
    m_mode = settings.getInt(QLatin1String(SettingKeys::kProxyMode)).value_or(0) == 1 ? ProxyMode::smart : ProxyMode::all;
    // In wintun mode the pointer stays null, which makes prepare, connect and disconnect answer
    // false.
    if (!m_wintunMode) {
        m_httpProxy = std::make_unique<HttpProxy>();
        wireController();
    }
}

// Defined here, where HttpProxy is a complete type, because the unique_ptr must be able to delete
// it.
VpnService::~VpnService() = default;

VpnService &VpnService::instance()
{
    return ServiceRegistry::instance().get<VpnService>();
}

void VpnService::wireController()
{
    HttpProxy *proxy = m_httpProxy.get();
    // Qualified because this class has a connect of its own, which hides the one of QObject.
    QObject::connect(proxy, &HttpProxy::stateChanged, this, &VpnService::_onStateChanged);
    QObject::connect(proxy, &HttpProxy::message, this, [](const QString &text) { Presenter::instance().showMessage(text); });
    QObject::connect(proxy, &HttpProxy::reconnectRequested, this, [this] { reconnect(true); });
    QObject::connect(proxy, &HttpProxy::helperMissing, this, [] {
        // The lambda captures nothing, so the coroutine does not depend on the lambda object,
        // which is gone after the first suspension.
        []() -> QCoro::Task<void> {
            // Built before the co_await: GCC mishandles aggregate temporaries in its operand.
            AlertRequest request{QString::fromUtf8(HttpProxy::kHelperMissingTitle), QString::fromUtf8(HttpProxy::kHelperMissingText),
                                 QString::fromUtf8(HttpProxy::kHelperMissingConfirm), QString::fromUtf8(HttpProxy::kHelperMissingCancel), {}};
            const auto answer = co_await Presenter::instance().alert(std::move(request));
            // An alert that ends without an answer counts as a no.
            if (answer.value_or(false)) {
                if (auto *channel = ServiceRegistry::instance().find<PlatformChannelService>())
                    co_await channel->terminate();
            }
        }();
    });
    // The controller may already be past its initial state.
    [](QPointer<VpnService> self, QPointer<HttpProxy> controller) -> QCoro::Task<void> {
        const ProxyState state = co_await controller->getState();
        // The service may have been destroyed during the await, hence the guarded pointer.
        if (self)
            self->_onStateChanged(state);
    }(QPointer<VpnService>(this), QPointer<HttpProxy>(proxy));
}

void VpnService::_onStateChanged(ProxyState state)
{
    // Repeated reports of one state are swallowed. Below, the member is set before the signal, so
    // that listeners read the new value.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

bool VpnService::portUsable(int port) const
{
    return !m_httpProxy || m_httpProxy->portUsable(port);
}

QCoro::Task<bool> VpnService::prepare()
{
    if (!m_httpProxy) {
        // The caller stops quietly on false: the reason is told here.
        if (m_wintunMode)
            Presenter::instance().showMessage(QString::fromUtf8(kWintunUnavailable));
        co_return false;
    }
    co_return co_await m_httpProxy->prepare();
}

QCoro::Task<bool> VpnService::connect(QString uri, ProxyMode mode, bool udp)
{
    Q_UNUSED(udp);
    if (!m_httpProxy)
        co_return false;
    co_return co_await m_httpProxy->connect(uri, mode);
}

QCoro::Task<bool> VpnService::disconnect()
{
    if (m_state == ProxyState::disconnected || !m_httpProxy)
        co_return false;
    co_return co_await m_httpProxy->disconnect();
}

QCoro::Task<void> VpnService::proxyMode(ProxyMode mode)
{
    // The mode is remembered without a connection too, and _reconnect uses it. A live controller
    // is told below even when the mode is unchanged.
    if (mode != m_mode) {
        m_mode = mode;
        Q_EMIT modeChanged();
    }
    if (m_state != ProxyState::disconnected && m_httpProxy)
        co_await m_httpProxy->setMode(mode);
}

QCoro::Task<bool> VpnService::resetSmartMode()
{
    if (m_state != ProxyState::connected || m_mode != ProxyMode::smart)
        co_return false;
    // Switching away and back restarts the PAC server, which reads the rules again.
    co_await proxyMode(ProxyMode::all);
    co_await proxyMode(ProxyMode::smart);
    co_return true;
}

QCoro::Task<bool> VpnService::reconnect(bool refresh)
{
    // A count, not a flag: with two overlapping renewals it reaches 2, and the end of the first
    // leaves 1, so renewing() stays true until both are done. The catch block lowers it as well,
    // or one exception would leave it raised for good.
    ++m_renewing;
    bool done = false;
    try {
        done = co_await _reconnect(refresh);
    } catch (...) {
        --m_renewing;
        throw;
    }
    --m_renewing;
    co_return done;
}

QCoro::Task<bool> VpnService::_reconnect(bool refresh)
{
    std::optional<QString> freshUri;
    bool udp = false;
    if (refresh) {
        // A fresh profile for the current node; any failure leaves the connection as it is.
        auto *nodes = ServiceRegistry::instance().find<NodeService>();
        const Node node = nodes ? nodes->current() : NodeService::smartLine();
        try {
            const QJsonObject answer = co_await NodeProxy::instance().acquire(node.id, node.nodeId);
            if (answer.value(QStringLiteral("uri")).isString())
                freshUri = answer.value(QStringLiteral("uri")).toString();
            udp = answer.value(QStringLiteral("udp")).toBool();
        } catch (const std::exception &error) {
            qCInfo(lcApp) << "no fresh profile:" << error.what();
            co_return false;
        }
    }
    // Tested after the backend call, since the state may have changed while that was awaited.
    if (m_state != ProxyState::connected)
        co_return false;
    if (!co_await disconnect())
        co_return false;
    if (!co_await prepare())
        co_return false;
    QString uri;
    // An answer without a string uri leaves freshUri unset, and the renewal falls back on the
    // controller's own profile.
    if (freshUri)
        uri = *freshUri;
    else if (const Profile *profile = m_httpProxy ? m_httpProxy->profile() : nullptr)
        uri = profile->uri;
    if (uri.isEmpty())
        co_return false;
    co_return co_await connect(uri, m_mode, udp);
}

void VpnService::onClose()
{
    m_httpProxy.reset();
}
