/*
 * Takes a button press through to a VPN connection and feeds the connect screen's properties.
 * switchVpn() either disconnects or runs _connect(), which checks the node, refreshes the plan,
 * settles on a node, prepares the VPN, fetches a profile and connects, in that order. m_pending is
 * up during these steps, turns further presses away and makes state() report Connecting. The
 * controller can be destroyed during an await, so coroutines that touch its members afterwards
 * hold a QPointer and test it first.
 */
#include "controllers/ConnectController.h"

#include "controllers/NodeType.h"
#include "controllers/NodesController.h"
#include "controllers/SettingsController.h"
#include "http/TransportError.h"
#include "kit/LoaderState.h"
#include "kit/Messenger.h"
#include "rpc/Guards.h"
#include "rpc/JrpcError.h"
#include "rpc/NodeProxy.h"
#include "rpc/SystemProxy.h"
#include "runtime/ServiceRegistry.h"
#include "services/NodeService.h"
#include "services/UserService.h"
#include "services/VpnService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Logging.h"
#include "util/Trace.h"

#include <QJsonObject>
#include <QPointer>

namespace {

// Gives 0 when nothing is stored, which the callers treat as no node chosen.
qint64 storedNodeId()
{
    return SettingService::instance().getInt(QLatin1String(SettingKeys::kNodeId)).value_or(0);
}

void say(const char *text)
{
    Messenger::instance().show(QString::fromUtf8(text));
}

template <class T>
QCoro::Task<std::optional<T>> inSession(std::function<QCoro::Task<T>()> action)
{
    co_return co_await api::sessionGuard<T>(action);
}

// The session guard inside the request guard: an expired session logs out,
// any other backend or network failure is told and gives none.
template <class T>
QCoro::Task<std::optional<T>> guarded(std::function<QCoro::Task<T>()> action)
{
    std::function<QCoro::Task<std::optional<T>>()> inner = [action] { return inSession<T>(action); };
    const auto outer = co_await api::requestGuard<std::optional<T>>(inner);
    // The request guard wraps the session guard's optional in a second one; an empty outer or
    // inner layer comes back as the same plain none.
    co_return outer ? *outer : std::nullopt;
}

// Takes a QPointer instead of this, so the guarded action can still run after the controller is
// gone.
QCoro::Task<std::optional<UserPlan>> ensurePlanOf(QPointer<ConnectController> self)
{
    if (!self)
        co_return std::nullopt;
    co_return co_await self->_ensurePlan();
}

QCoro::Task<Node> ensureNodeOf(QPointer<ConnectController> self)
{
    // This value only fills the return type: _connect() finds the controller gone right after the
    // await and leaves.
    if (!self)
        co_return NodeService::instance().current();
    co_return co_await self->_ensureNode();
}

} // namespace

ConnectController::ConnectController(QObject *parent)
    : QObject(parent)
    , m_future(new LoaderState(this))
{
    // state() depends on m_pending, so bindings on state must be told when pending changes too.
    connect(this, &ConnectController::pendingChanged, this, &ConnectController::stateChanged);
}

ConnectController::~ConnectController() = default;

ConnectController *ConnectController::find()
{
    return ServiceRegistry::instance().find<ConnectController>();
}

void ConnectController::onInit()
{
    connect(&VpnService::instance(), &VpnService::stateChanged, this, &ConnectController::stateChanged);
    connect(&NodeService::instance(), &NodeService::currentChanged, this, &ConnectController::nodeChanged);
    // Notifications count as enabled until a stored setting says otherwise.
    m_notificationsEnabled =
        SettingService::instance().getBool(QLatin1String(SettingKeys::kConnNotification)).value_or(true);
    // Neither call is waited for; the screen follows them through future and websitesChanged.
    updateData();
    _updateWebsite();
}

void ConnectController::onClose()
{
    cancelLocalNotification();
}

QmlProxyState::Value ConnectController::state() const
{
    // Pending wins over the VPN's own state, so the plan and node steps already show as Connecting
    // although the VPN is still stopped.
    if (m_pending)
        return QmlProxyState::Value::Connecting;
    // The lookup may find no service, and then the state falls back to Disconnected.
    auto *vpn = ServiceRegistry::instance().find<VpnService>();
    return vpn ? QmlProxyState::of(vpn->state()) : QmlProxyState::Value::Disconnected;
}

QString ConnectController::nodeName() const
{
    auto *nodes = ServiceRegistry::instance().find<NodeService>();
    return nodes ? nodes->current().name : QString::fromUtf8(NodeService::kSmartLineName);
}

bool ConnectController::highSpeed() const
{
    auto *nodes = ServiceRegistry::instance().find<NodeService>();
    return nodes && NodeType::isHighSpeed(NodeType::of(nodes->current().type));
}

void ConnectController::setPending(bool pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    Q_EMIT pendingChanged();
}

QVariantList ConnectController::websitesVariant() const
{
    QVariantList list;
    for (const Website &site : m_websites) {
        QVariantList nodes;
        for (qint64 id : site.nodes)
            nodes.append(id);
        list.append(QVariantMap{{QStringLiteral("name"), site.name},
                                {QStringLiteral("nodes"), nodes},
                                {QStringLiteral("imageUri"), site.imageUri},
                                {QStringLiteral("uri"), site.uri}});
    }
    return list;
}

void ConnectController::press()
{
    if (!m_pending)
        switchVpn();
}

// The result belongs to whichever action ran: true after a successful connect if the VPN was
// stopped, otherwise the answer of disconnect(). While pending it gives false and does nothing.
QCoro::Task<bool> ConnectController::switchVpn()
{
    if (m_pending)
        co_return false;
    if (VpnService::instance().isStopped()) {
        Trace::mark(QStringLiteral("connect pressed"));
        const bool connected = co_await _connect();
        Trace::mark(connected ? QStringLiteral("connect connected") : QStringLiteral("connect failed"));
        co_return connected;
    }
    Trace::mark(QStringLiteral("disconnect pressed"));
    const bool done = co_await VpnService::instance().disconnect();
    Trace::mark(QStringLiteral("disconnect done"));
    co_return done;
}

QCoro::Task<bool> ConnectController::_connect()
{
    QPointer<ConnectController> self(this);
    // If the flag stayed up, state() would keep saying Connecting and press() would do nothing.
    // The result is false so that a failing step can end with co_return stop(), and the QPointer
    // makes the call harmless after destruction.
    auto stop = [self] {
        if (self)
            self->setPending(false);
        return false;
    };
    const qint64 nodeId = storedNodeId();
    // A chosen node that is not permitted is refused before pending goes up. With a stored id of 0
    // there is no choice to check yet.
    if (nodeId != 0 && !checkNodePermission(NodeService::instance().current()))
        co_return false;

    setPending(true);
    std::function<QCoro::Task<std::optional<UserPlan>>()> ensurePlan = [self] { return ensurePlanOf(self); };
    // The returned plan is not used; what matters is the refresh inside UserService. A failed
    // refresh does not end the attempt by itself.
    co_await guarded<std::optional<UserPlan>>(ensurePlan);
    Trace::mark(QStringLiteral("connect plan"));
    if (!self)
        co_return false;
    // Checked again because the plan or the current node may have changed during the await.
    if (nodeId != 0 && !checkNodePermission(NodeService::instance().current()))
        co_return stop();

    std::function<QCoro::Task<Node>()> ensureNode = [self] { return ensureNodeOf(self); };
    const std::optional<Node> node = co_await guarded<Node>(ensureNode);
    Trace::mark(QStringLiteral("connect node"));
    if (!self)
        co_return false;
    // Comes before the test for an empty node, so an empty optional reaches this check as well,
    // and kNoNodeAvailable is shown only if it passes here.
    if (!checkNodePermission(node))
        co_return stop();
    if (!node) {
        say(kNoNodeAvailable);
        co_return stop();
    }
    // A copy, so the profile request keeps to this node even if the current one changes during the
    // awaits below. Id 0 is turned away because the request needs the ids of a concrete node.
    const Node current = NodeService::instance().current();
    if (current.id == 0) {
        say(kNoNodeUsable);
        co_return stop();
    }

    auto &vpn = VpnService::instance();
    bool prepared = false;
    // Keeps two outcomes apart: an exception shows kPrepareFailed, while a plain false ends the
    // attempt with no message from here.
    bool prepareFailed = false;
    try {
        prepared = co_await vpn.prepare();
    } catch (const std::exception &error) {
        qCWarning(lcApp) << "prepare failed:" << error.what();
        prepareFailed = true;
    }
    Trace::mark(QStringLiteral("connect prepared"));
    if (prepareFailed)
        say(kPrepareFailed);
    if (!prepared)
        co_return stop();

    std::optional<QJsonObject> profile;
    try {
        std::function<QCoro::Task<QJsonObject>()> acquire = [current] {
            return NodeProxy::instance().acquire(current.id, current.nodeId);
        };
        profile = co_await api::sessionGuard<QJsonObject>(acquire);
    } catch (const JrpcError &error) {
        if (error.code() == -403)
            say(kPlanForbids);
        else if (error.code() == -404)
            say(kNodeUnavailable);
        else
            Messenger::instance().showServiceError();
        co_return stop();
    } catch (const TransportError &) {
        Messenger::instance().showWithUrl();
        co_return stop();
    } catch (...) {
        // Pending is lowered before the exception travels on to the caller.
        stop();
        throw;
    }
    Trace::mark(QStringLiteral("connect profile"));
    // An empty guard result becomes a null value, which is not a string, so it ends the same way
    // as a profile without a usable "uri".
    const QJsonValue uri = profile ? profile->value(QStringLiteral("uri")) : QJsonValue();
    if (!uri.isString()) {
        say(kNoProfile);
        co_return stop();
    }
    const QJsonValue udp = profile->value(QStringLiteral("udp"));

    auto *settings = SettingsController::find();
    // Without a settings controller the mode already held by the VPN service is used.
    const ProxyMode mode = settings ? settings->proxyMode() : vpn.mode();
    bool connected = false;
    try {
        // A missing or non-boolean "udp" counts as false.
        connected = co_await vpn.connect(uri.toString(), mode, udp.toBool(false));
    } catch (...) {
        stop();
        throw;
    }
    // Lowered only once connect() has finished, so state() goes from Connecting to the VPN's
    // actual state.
    stop();
    co_return connected;
}

// Refreshes the plans only when there is no current plan or its type is 4; a plan of another type
// is returned as held.
QCoro::Task<std::optional<UserPlan>> ConnectController::_ensurePlan()
{
    auto &user = UserService::instance();
    const std::optional<UserPlan> plan = user.currentPlan();
    if (!plan || plan->type == 4)
        co_await user.updatePlans();
    // Read again because the copy above dates from before the refresh.
    co_return UserService::instance().currentPlan();
}

// Asks for a recommended node in two cases: the current id is 0, or no id is stored and the plan's
// type is not 4. With stored id 0 and current id 7, a type 1 plan asks again and a type 4 plan
// keeps 7; with 7 stored as well, neither asks.
QCoro::Task<Node> ConnectController::_ensureNode()
{
    QPointer<ConnectController> self(this);
    auto &nodes = NodeService::instance();
    const qint64 nodeId = storedNodeId();
    const std::optional<UserPlan> plan = UserService::instance().currentPlanWithCache();
    const bool trial = plan && plan->type == 4;
    if (nodes.current().id == 0 || (nodeId == 0 && !trial)) {
        const std::optional<Node> recommended = co_await NodeProxy::instance().recommended();
        // Logged out meanwhile: the answer is for a session that is gone.
        if (!self)
            co_return NodeService::smartLine();
        co_await NodeService::instance().setCurrent(recommended);
    }
    co_return NodeService::instance().current();
}

// True means that a running connection was moved to the new node. False covers a failed reconnect,
// but also an unchanged node or a stopped VPN, where the choice is still passed to NodeService.
QCoro::Task<bool> ConnectController::updateNode(Node node)
{
    QPointer<ConnectController> self(this);
    auto &nodes = NodeService::instance();
    // Has to be read before setCurrent(), or the comparison would be with the new node itself.
    const qint64 before = nodes.current().id;
    co_await nodes.setCurrent(node);
    if (before == node.id)
        co_return false;
    auto &vpn = VpnService::instance();
    if (vpn.isStopped())
        co_return false;
    co_await vpn.disconnect();
    if (!self)
        co_return false;
    co_return co_await _connect();
}

// The pointer is a parameter so that it lives in the coroutine frame, and it is tested in case the
// controller has gone by the time the task runs. The loader's value is the node's id.
void ConnectController::updateData()
{
    m_future->start([](QPointer<ConnectController> self) -> QCoro::Task<QVariant> {
        if (!self)
            co_return QVariant();
        const Node node = co_await self->_ensureNode();
        co_return QVariant::fromValue(node.id);
    }(this));
}

void ConnectController::renewNodesController()
{
    auto &registry = ServiceRegistry::instance();
    // The old controller goes before the new one is put in, so code that kept a pointer to it has
    // to look it up again.
    registry.remove<NodesController>(/*force=*/true);
    registry.put(std::make_unique<NodesController>());
}

QCoro::Task<void> ConnectController::_updateWebsite()
{
    QPointer<ConnectController> self(this);
    // Emptied before the request, so a failed load leaves no shortcuts instead of old ones.
    m_websites.clear();
    Q_EMIT websitesChanged();
    QList<Website> sites;
    try {
        sites = co_await SystemProxy::instance().websites();
    } catch (const std::exception &error) {
        qCInfo(lcApp) << "website shortcuts not loaded:" << error.what();
        co_return;
    }
    if (!self)
        co_return;
    m_websites = sites;
    Q_EMIT websitesChanged();
}

// The signal is sent only on a real change, but the setting is written on each call, so even the
// default value gets stored.
QCoro::Task<bool> ConnectController::syncNotificationPermission(bool enable)
{
    // The desktop grants notifications without asking.
    if (enable != m_notificationsEnabled) {
        m_notificationsEnabled = enable;
        Q_EMIT notificationsEnabledChanged();
    }
    co_await SettingService::instance().setBool(QLatin1String(SettingKeys::kConnNotification), enable);
    co_return enable;
}

void ConnectController::cancelLocalNotification()
{
    // This program posts no notifications of its own on the desktop.
}
