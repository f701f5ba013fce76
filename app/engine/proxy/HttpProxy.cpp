/*
 * Brings a local client process, a proxy listener, a PAC server and the desktop's proxy settings
 * up and down as one connection. connect() runs these steps in order, and the first failure ends
 * the sequence, undoes everything and reports a numbered text. State changes go through
 * _setState(), which also handles the connection lock and queues the notification. Methods suspend
 * at co_await, so m_state guards against overlapping calls and is set before the slow work begins.
 * While connected, a timer watches the profile's remaining time and repairs the settings.
 */
#include "proxy/HttpProxy.h"

#include "proxy/ClientSupervisor.h"
#include "proxy/server/PacServer.h"
#include "proxy/server/ProxyServer.h"
#include "runtime/PlatformChannelService.h"
#include "runtime/ServiceRegistry.h"
#include "util/Logging.h"
#include "util/Trace.h"

#include <QHostAddress>

#include <QCoro/QCoroSignal>

namespace {

QString failure(const QString &code)
{
    // The prefix is UTF-8 text outside Latin-1, so it has to be decoded with fromUtf8().
    return QString::fromUtf8(HttpProxy::kFailurePrefix) + code;
}

// The last digit of the failure texts, per outcome ("連線斷開:1011", "連線斷開:10332",
// "連線斷開:10346" ...): the numbers the steps stand for in the failure table.
QString digit(PortChooser::Outcome outcome)
{
    // prepare() appends this to "101", so exhausted gives "1011"; any other outcome adds nothing.
    return outcome == PortChooser::Outcome::exhausted ? QStringLiteral("1") : QString();
}

QString digit(SwitchResult result)
{
    // Without a default branch the compiler can warn when a new result has no digit. The return
    // below serves done, which has no failure text.
    switch (result) {
    case SwitchResult::unavailable:
        return QStringLiteral("1");
    case SwitchResult::failed:
        return QStringLiteral("2");
    case SwitchResult::done:
        break;
    }
    return QString();
}

QString digit(Verification verification)
{
    // connect() appends this to "1034", so valuesDiffer ends as "10347". The digits are part of
    // what users see, so renumbering them changes the meaning of reported codes.
    switch (verification) {
    case Verification::socksUnreadable:
        return QStringLiteral("1");
    case Verification::webUnreadable:
        return QStringLiteral("2");
    case Verification::secureWebUnreadable:
        return QStringLiteral("3");
    case Verification::automaticUnreadable:
        return QStringLiteral("4");
    case Verification::disconnected:
        return QStringLiteral("5");
    case Verification::flagsMismatch:
        return QStringLiteral("6");
    case Verification::valuesDiffer:
        return QStringLiteral("7");
    case Verification::repairHelperMissing:
        return QStringLiteral("8");
    case Verification::repairFailed:
        return QStringLiteral("9");
    case Verification::right:
        break;
    }
    return QString();
}

// For callers that cannot await, such as signal handlers; whatever the task returns is dropped.
template <class Task>
void detach(Task task)
{
    // The coroutine runs on by itself; the task object is not needed.
    Q_UNUSED(task);
}

// Starts a listener; false when it cannot bind.
template <class Server>
QCoro::Task<bool> tryStart(Server *server, const char *what)
{
    // The exception becomes a plain false so that the caller can try again with another port. The
    // server is a bare pointer, so the caller must keep it alive until this completes.
    try {
        co_await server->start();
        co_return true;
    } catch (const std::exception &error) {
        qCWarning(lcProxy).noquote() << what << "could not listen:" << error.what();
        co_return false;
    }
}

} // namespace

HttpProxy::HttpProxy(StateCallback onStateChanged, QObject *parent)
    : Proxy(std::move(onStateChanged), parent)
    , m_client(std::make_unique<ClientSupervisor>())
    , m_systemProxy(std::make_unique<SystemProxySwitcher>([this] { return _target(); }))
{
    // The client and the switcher share one record file, whose path comes from the client.
    m_systemProxy->setClientRecord(m_client->record().path());
    QObject::connect(m_systemProxy.get(), &SystemProxySwitcher::helperMissing, this, &HttpProxy::helperMissing);
    // disconnect() acts only in the connected state. A client lost during connect() is therefore
    // left to that method's own checks.
    QObject::connect(m_client.get(), &ClientSupervisor::lost, this, [this] { detach(disconnect(failure(QStringLiteral("1022")))); });
    // Runs from the event loop rather than here, so the owner can still set the store or the
    // helper path right after construction.
    QTimer::singleShot(0, this, [this] { _startupCheck(QPointer<HttpProxy>(this)); });
}

// Static and given a guarded pointer because the object may be deleted while the check is
// suspended; after the await only self may be used.
QCoro::Task<void> HttpProxy::_startupCheck(QPointer<HttpProxy> self)
{
    try {
        co_await self->clearStaleSystemProxy();
    } catch (const std::exception &error) {
        qCWarning(lcProxy) << "looking for stale proxy settings failed:" << error.what();
    }
    // Reached after an exception too. Otherwise a connect() waiting for startupCheckDone() would
    // never go on.
    if (self) {
        self->m_startupCheckPending = false;
        Q_EMIT self->startupCheckDone();
    }
}

HttpProxy::~HttpProxy()
{
    // A destructor cannot await, so the calls from here on are the immediate variants of what
    // _tearDown() does.
    m_statusTimer.reset();
    m_client->terminateNow();
    // Going away while connected must not leave the desktop pointing at a dead listener.
    if (m_state != ProxyState::disconnected)
        m_systemProxy->setNoneNow();
}

const std::optional<QString> &HttpProxy::resourcePath() const
{
    return m_client->resourcePath();
}

void HttpProxy::setResourcePath(QString path)
{
    m_client->setResourcePath(std::move(path));
}

const QString &HttpProxy::clientName() const
{
    return m_client->clientName();
}

void HttpProxy::setClientName(QString name)
{
    m_client->setClientName(std::move(name));
}

// ---------------------------------------------------------------- state

void HttpProxy::_setState(ProxyState newState, const QString &text)
{
    // Connecting, connected and disconnecting each ask for the lock again. Failing to get it is
    // only logged, and the state change stands.
    if (newState != m_state) {
        m_state = newState;
        // Tells other clients on this machine that the desktop settings are ours.
        if (newState == ProxyState::disconnected)
            m_connectionLock.release();
        else if (!m_connectionLock.acquire())
            qCWarning(lcProxy) << "another Tiro process holds the connection lock";
        // Told in a later turn of the loop, with the state current then.
        QTimer::singleShot(0, this, [this] {
            // Two changes within one turn give two notifications that both carry the last state,
            // so a short intermediate state may not be seen.
            const ProxyState current = m_state;
            if (onStateChanged)
                onStateChanged(current);
            Q_EMIT stateChanged(current);
        });
    }
    // The text goes out at once, ahead of the stateChanged queued above, and also when the state
    // did not change.
    if (!text.isEmpty()) {
        qCInfo(lcProxy).noquote() << text;
        Q_EMIT message(text);
    }
}

QCoro::Task<ProxyState> HttpProxy::getState()
{
    co_return m_state;
}

SystemProxyTarget HttpProxy::_target() const
{
    SystemProxyTarget target;
    // Connecting and disconnecting count as active too, because the desktop may already, or still,
    // point at our ports then.
    target.active = m_state != ProxyState::disconnected;
    target.listening = m_proxyServer != nullptr;
    if (m_pacServer)
        target.pacUrl = m_pacServer->pacUrl();
    target.httpPort = ports().http;
    target.socksPort = ports().socks;
    return target;
}

// ---------------------------------------------------------------- listeners

QCoro::Task<bool> HttpProxy::_startProxyServer()
{
    // A copy, because the chosen ports may change while the start is suspended.
    const PortChooser::Ports wanted = ports();
    // Kept local until it listens, so a non-null m_proxyServer means a running listener; _target()
    // relies on that.
    auto server = std::make_unique<ProxyServer>(quint16(wanted.http), QHostAddress(QHostAddress::LocalHost), quint16(wanted.socks));
    if (!co_await tryStart(server.get(), "proxy server")) {
        // Taken: let the system choose, and point the settings there.
        server = std::make_unique<ProxyServer>(quint16(0), QHostAddress(QHostAddress::LocalHost), quint16(wanted.socks));
        if (!co_await tryStart(server.get(), "proxy server"))
            co_return false;
        // Stored so that _setProxyMode() and _target() use the real port: if 8080 was taken and
        // the system gave 40123, the desktop is pointed at 40123.
        m_ports.setHttpPort(server->port());
    }
    m_proxyServer = std::move(server);
    co_return true;
}

void HttpProxy::_stopProxyServer()
{
    if (m_proxyServer)
        m_proxyServer->stop();
    m_proxyServer.reset();
}

QCoro::Task<bool> HttpProxy::_startPacServer()
{
    // Selecting automatic mode again keeps the running server and its address.
    if (m_pacServer)
        co_return true;
    const PortChooser::Ports wanted = ports();
    auto server = std::make_unique<PacServer>(quint16(wanted.pac), quint16(wanted.socks));
    if (!co_await tryStart(server.get(), "pac server")) {
        // The PAC port stays; the address is always taken from the running server.
        server = std::make_unique<PacServer>(quint16(0), quint16(wanted.socks));
        if (!co_await tryStart(server.get(), "pac server"))
            co_return false;
    }
    // Started twice over meanwhile: keep the first.
    if (m_pacServer) {
        // Two overlapping calls can both pass the first test, since each suspends while its own
        // server starts.
        server->stop();
        co_return true;
    }
    m_pacServer = std::move(server);
    co_return true;
}

void HttpProxy::_stopPacServer()
{
    if (m_pacServer)
        m_pacServer->stop();
    m_pacServer.reset();
}

// ---------------------------------------------------------------- ports

bool HttpProxy::portUsable(int port) const
{
    // A port we hold ourselves would fail the listen test below, although connect() frees it
    // before using it again. The PAC port is read from the running server because it may differ
    // from the chosen one.
    if (m_state != ProxyState::disconnected) {
        const PortChooser::Ports &held = ports();
        if (port == held.http || port == held.socks || (m_pacServer && port == m_pacServer->port()))
            return true;
    }
    return PortChooser::canListen(port);
}

QCoro::Task<PortChooser::Outcome> HttpProxy::fetchPorts()
{
    co_return co_await m_ports.fetch();
}

QCoro::Task<bool> HttpProxy::prepare()
{
    // A path set beforehand wins over the platform's answer. Getting none is not a failure here;
    // only running out of ports is.
    if (!resourcePath()) {
        if (auto *channel = ServiceRegistry::instance().find<PlatformChannelService>()) {
            if (std::optional<QString> path = co_await channel->resourcePath())
                setResourcePath(*path);
        }
    }
    const PortChooser::Outcome outcome = co_await fetchPorts();
    if (outcome == PortChooser::Outcome::exhausted) {
        const QString text = failure(QStringLiteral("101") + digit(outcome));
        qCInfo(lcProxy).noquote() << text;
        Q_EMIT message(text);
        co_return false;
    }
    co_return true;
}

// ---------------------------------------------------------------- connect / disconnect

QCoro::Task<bool> HttpProxy::connect(QString uri, ProxyMode mode)
{
    // Only one sequence may run at a time, and after shutdown() none may start.
    if (m_state == ProxyState::connecting || m_state == ProxyState::disconnecting || m_shuttingDown)
        co_return false;
    // A live connection is taken down completely first, so the steps below start from nothing.
    if (m_state == ProxyState::connected)
        co_await disconnect();
    // Set before the next await, so a second connect() arriving meanwhile is refused.
    _setState(ProxyState::connecting);
    // The start-up look at stale settings must not switch off what this connect sets.
    if (m_startupCheckPending)
        co_await qCoro(this, &HttpProxy::startupCheckDone);

    co_await m_client->killLeftovers();
    Trace::mark(QStringLiteral("proxy leftovers gone"));

    // The same text keeps the same profile, and so its running clock.
    if (!m_profile || m_profile->uri != uri)
        m_profile = Profile::parse(uri);

    // Left empty on a shutdown, which makes the final state change silent.
    QString text;
    // Between the steps: a shutdown undoes what is done so far, quietly.
    const auto stopped = [this] { return m_shuttingDown; };
    // Each condition performs one step and its branch names the failure, so a later step runs only
    // if all earlier ones succeeded. The empty branches end the chain when a shutdown arrived
    // during an await. The order matters: the client must serve before the listener starts, and
    // the desktop is switched last.
    if (stopped()) {
    } else if (!m_profile) {
        text = failure(QStringLiteral("1030"));
    } else if (!m_client->start(*m_profile, ports().socks)) {
        text = failure(QStringLiteral("1031"));
    } else if (const auto readiness = co_await m_client->waitUntilListening(ports().socks);
               readiness != ClientSupervisor::Readiness::ready) {
        // The desktop is switched only to a client that really serves.
        if (!stopped())
            text = failure(readiness == ClientSupervisor::Readiness::gone ? QStringLiteral("1035") : QStringLiteral("1031"));
    } else if (Trace::mark(QStringLiteral("proxy client serves")); stopped()) {
    } else if (!co_await _startProxyServer()) {
        text = failure(QStringLiteral("1032"));
    } else if (stopped()) {
    } else if (const SwitchResult a = co_await _setProxyMode(mode); a != SwitchResult::done) {
        // With unavailable, for example, the code becomes "10331".
        text = failure(QStringLiteral("1033") + digit(a));
    } else if (Trace::mark(QStringLiteral("proxy switched")); stopped()) {
    } else if (const Verification b = co_await checkSystemProxy(false); b != Verification::right) {
        // Checked without repair: settings that did not take effect fail the connect instead of
        // being written again.
        text = failure(QStringLiteral("1034") + digit(b));
    } else if (stopped()) {
    } else if (m_client->running()) {
        // The client is asked once more because it may have ended during the awaits above, when
        // its lost signal had no effect.
        _setState(ProxyState::connected);
        m_statusTimer = std::make_unique<QTimer>();
        // Read only here, so a new interval applies from the next connection on.
        m_statusTimer->setInterval(m_statusInterval);
        QObject::connect(m_statusTimer.get(), &QTimer::timeout, this, [this] { _statusCheck(); });
        m_statusTimer->start();
    } else {
        text = failure(QStringLiteral("1035"));
    }

    if (m_state != ProxyState::connected) {
        // Undoes all steps, whichever one failed; stopping a server that never started does
        // nothing.
        co_await _tearDown();
        _setState(ProxyState::disconnected, text);
    }
    co_return m_state == ProxyState::connected;
}

QCoro::Task<bool> HttpProxy::disconnect(QString text)
{
    // Also true while connecting, where nothing is stopped. A second call during a teardown
    // returns here and its text is dropped.
    if (m_state != ProxyState::connected)
        co_return true;
    _setState(ProxyState::disconnecting);
    // Ended before the teardown, so no check can repair settings that are just being removed.
    m_statusTimer.reset();
    co_await _tearDown();
    _setState(ProxyState::disconnected, text);
    co_return true;
}

QCoro::Task<void> HttpProxy::shutdown()
{
    // The object may be deleted while this waits, so the loop tests the pointer before it touches
    // any member.
    QPointer<HttpProxy> self(this);
    m_shuttingDown = true;
    // A connect waiting for the client to listen need not wait any longer.
    if (m_state == ProxyState::connecting)
        m_client->terminateNow();
    while (self && m_state != ProxyState::disconnected) {
        // Connecting or disconnecting is waited out through stateChanged. Should a connect still
        // reach connected, the next round disconnects it.
        if (m_state == ProxyState::connected)
            co_await disconnect();
        else
            co_await qCoro(this, &HttpProxy::stateChanged);
    }
}

QCoro::Task<void> HttpProxy::_tearDown()
{
    // The desktop settings go first, so that programs are not sent to a listener that has already
    // closed. The client, started first, ends last.
    co_await m_systemProxy->setNone();
    _stopProxyServer();
    _stopPacServer();
    co_await m_client->stop();
}

QCoro::Task<bool> HttpProxy::setMode(ProxyMode mode)
{
    // The mode is not remembered when not connected; the next connect() brings its own.
    if (m_state != ProxyState::connected)
        co_return true;
    const SwitchResult a = co_await _setProxyMode(mode);
    if (a != SwitchResult::done) {
        // A failed switch ends the whole connection, for example with "1012" when the result is
        // failed.
        co_await disconnect(failure(QStringLiteral("101") + digit(a)));
        co_return false;
    }
    co_return true;
}

void HttpProxy::_statusCheck()
{
    // No profile counts as no time left and leads to a disconnect.
    const qint64 left = m_profile ? m_profile->duration() : 0;
    if (left == 0) {
        detach(disconnect());
    } else if (m_profile->reconnect()) {
        // Only a request: the connection stays up, and the signal repeats at each tick for as long
        // as the profile asks for it.
        Q_EMIT reconnectRequested();
    } else {
        // Here wrong settings are repaired, unlike in connect(). Nobody waits for the result.
        detach(checkSystemProxy(true));
        m_client->refillRestarts();
    }
}

// ---------------------------------------------------------------- system proxy

QCoro::Task<SwitchResult> HttpProxy::_setProxyMode(ProxyMode mode)
{
    if (mode == ProxyMode::all) {
        _stopPacServer();
        // The SOCKS port comes first. Both are plain numbers, so swapping them would go unnoticed
        // by the compiler.
        co_return co_await m_systemProxy->setGlobal(ports().socks, ports().http);
    }
    // A PAC server that cannot listen is reported like an unavailable switch, digit 1.
    if (!co_await _startPacServer())
        co_return SwitchResult::unavailable;
    const QString pacUrl = m_pacServer->pacUrl();
    co_return co_await m_systemProxy->setAutomatic(pacUrl);
}

QCoro::Task<Verification> HttpProxy::checkSystemProxy(bool repair)
{
    co_return co_await m_systemProxy->verify(repair);
}

QCoro::Task<bool> HttpProxy::clearStaleSystemProxy()
{
    co_return co_await m_systemProxy->clearStale();
}
