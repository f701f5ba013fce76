#include "zodevad/SecureConnectionManager.h"

#include "http/SocketOpener.h"
#include "zodevad/DNS.h"
#include "zodevad/ZodevadLogger.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

// The port is part of the key: example.com:443 and example.com:8443 get separate connections.
QString keyOf(const HttpRequest &request)
{
    return request.host() + QLatin1Char(':') + QString::number(request.port());
}

} // namespace

SecureConnectionManager::SecureConnectionManager(SettingCallback onClientSetting, int idleTimeoutMs)
    : m_onClientSetting(std::move(onClientSetting)), m_idleTimeoutMs(idleTimeoutMs)
{
}

SecureConnectionManager::~SecureConnectionManager()
{
    for (auto &state : m_connections) {
        state->idleTimer.stop();
        state->connection->finish();
        // Let the goodbye go out before the socket goes.
        state->connection->setParent(nullptr);
        // Ownership passes to the event loop; left in the unique_ptr, the connection would be
        // deleted together with its state.
        state->connection.release()->deleteLater();
    }
}

// Exactly one attempt per key runs at a time. If three requests for a new host arrive together,
// the first connects and the other two wait on its completion. When the server picks h2, all three
// share the connection; otherwise the first keeps the socket just opened and the others each open
// their own.
QCoro::Task<ConnectionLease> SecureConnectionManager::getConnection(HttpRequest request)
{
    if (m_closed)
        throw TransportError(TransportError::Kind::ConnectionFailure,
                             QStringLiteral("Can't establish connection after [ConnectionManager] closed!"));
    const QString key = keyOf(request);
    QPointer<SecureConnectionManager> self(this);
    ConnectionLease lease;

    if (m_http1Hosts.contains(key)) {
        ClientSetting setting;
        if (m_onClientSetting)
            m_onClientSetting(setting);
        lease.http1 = co_await _createSocket(request, setting);
        co_return lease;
    }

    Http2Connection *connection = nullptr;
    if (auto it = m_connections.find(key); it != m_connections.end()) {
        if ((*it)->connection->isOpen()) {
            connection = (*it)->connection.get();
        } else {
            dispose(key);
        }
    }
    if (!connection) {
        if (auto it = m_pending.constFind(key); it != m_pending.constEnd()) {
            // A copy, because the request that is connecting removes the map entry before it
            // resolves or rejects the completion.
            const auto pending = *it;
            connection = co_await pending;
            if (!self)
                throw TransportError(TransportError::Kind::ConnectionFailure, QStringLiteral("connection manager gone"));
            if (!connection) {
                // The server speaks HTTP/1.1 only: a connection of our own.
                ClientSetting setting;
                if (m_onClientSetting)
                    m_onClientSetting(setting);
                lease.http1 = co_await _createSocket(request, setting);
                co_return lease;
            }
        } else {
            Completion<Http2Connection *> pending;
            // Registered before the first suspension, so a request arriving during the connect
            // finds it and does not start a second one.
            m_pending.insert(key, pending);
            bool http1Only = false;
            try {
                connection = co_await _connect(request, http1Only, lease.http1);
            } catch (...) {
                if (self)
                    m_pending.remove(key);
                // The entry is already gone by now, so the waiters get this same exception while a
                // later request starts a fresh attempt.
                pending.reject(std::current_exception());
                throw;
            }
            if (!self)
                throw TransportError(TransportError::Kind::ConnectionFailure, QStringLiteral("connection manager gone"));
            m_pending.remove(key);
            if (http1Only) {
                m_http1Hosts.insert(key);
                pending.resolve(nullptr);
                co_return lease;
            }
            pending.resolve(connection);
        }
    }

    if (auto it = m_connections.find(key); it != m_connections.end())
        markInUse(**it);
    lease.h2 = connection;
    co_return lease;
}

Http2Connection *SecureConnectionManager::openConnection(const HttpRequest &request)
{
    if (m_closed)
        return nullptr;
    // Requests mostly go where the one before went: its key is kept rather
    // than written out again (the host as text, the port as digits).
    constexpr auto origin = QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment;
    if (!request.url.matches(m_lastUrl, origin)) {
        m_lastUrl = request.url;
        m_lastKey = keyOf(request);
    }
    const auto it = m_connections.constFind(m_lastKey);
    if (it == m_connections.constEnd() || !(*it)->connection->isOpen())
        return nullptr;
    markInUse(**it);
    return (*it)->connection.get();
}

void SecureConnectionManager::markInUse(ConnectionState &state)
{
    // In use from now, so the idle timer does not close it under the request.
    state.isActive = true;
    state.latestIdle.restart();
}

// http1Only and http1Socket refer to variables in the awaiting caller's coroutine frame, which
// stays alive while it is suspended here.
QCoro::Task<Http2Connection *> SecureConnectionManager::_connect(HttpRequest request, bool &http1Only,
                                                                 std::unique_ptr<QSslSocket> &http1Socket)
{
    ClientSetting setting;
    if (m_onClientSetting)
        m_onClientSetting(setting);
    QPointer<SecureConnectionManager> self(this);
    std::unique_ptr<QSslSocket> socket;
    try {
        socket = co_await _createSocket(request, setting);
    } catch (const TransportError &error) {
        // A handshake that ran out of time is the request's connect timeout.
        if (error.kind() != TransportError::Kind::ConnectTimeout &&
            error.message().contains(QLatin1String("timed out")))
            throw TransportError(TransportError::Kind::ConnectTimeout,
                                 QStringLiteral("connecting timed out after %1 ms").arg(request.connectTimeoutMs));
        throw;
    }
    if (!self)
        throw TransportError(TransportError::Kind::ConnectionFailure, QStringLiteral("connection manager gone"));

    // This is also the way out when the server negotiated no protocol at all, since the value is
    // then empty.
    if (socket->sslConfiguration().nextNegotiatedProtocol() != "h2") {
        http1Only = true;
        http1Socket = std::move(socket);
        co_return nullptr;
    }

    const QString key = keyOf(request);
    auto state = std::make_shared<ConnectionState>();
    state->connection = std::make_unique<Http2Connection>(std::move(socket));
    // The handlers below capture a plain pointer: a shared one would be held by the connection and
    // timer that the state itself owns, and the state would never be freed.
    ConnectionState *raw = state.get();
    state->latestIdle.start();
    connect(state->connection.get(), &Http2Connection::activeChanged, this, [raw](bool active) {
        raw->isActive = active;
        if (!active)
            raw->latestIdle.restart();
    });
    state->idleTimer.setSingleShot(true);
    connect(&state->idleTimer, &QTimer::timeout, this, [this, raw] { onIdleTimer(raw); });
    m_connections.insert(key, state);
    delayClose(raw, m_closed ? 50 : m_idleTimeoutMs);
    co_return state->connection.get();
}

void SecureConnectionManager::delayClose(ConnectionState *state, int delayMs)
{
    // The delay has a floor of 100 ms, so a request for 50 becomes 100.
    state->idleDelayMs = std::max(delayMs, 100);
    state->idleTimer.start(state->idleDelayMs);
}

// The timer is not restarted for each request; it checks on firing how long the connection has
// really been idle. With a delay of 10000 ms and 4000 ms of idleness, it is set again for the
// remaining 6000.
void SecureConnectionManager::onIdleTimer(ConnectionState *state)
{
    if (state->isActive) {
        state->idleTimer.start(state->idleDelayMs);
        return;
    }
    const qint64 idleFor = state->latestIdle.elapsed();
    if (idleFor < state->idleDelayMs) {
        state->idleTimer.start(int(state->idleDelayMs - idleFor));
        return;
    }
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->get() == state) {
            dispose(it.key());
            return;
        }
    }
}

// Taking the entry out of the map first means no new request can be given this connection while it
// winds down.
void SecureConnectionManager::dispose(const QString &key)
{
    auto state = m_connections.take(key);
    if (!state)
        return;
    state->idleTimer.stop();
    // The activeChanged handler writes to the state, which is about to go while the connection may
    // live on.
    disconnect(state->connection.get(), nullptr, this, nullptr);
    state->connection->finish();
    // Streams still running keep their connection until they end.
    Http2Connection *connection = state->connection.release();
    if (!connection->isActive()) {
        connection->deleteLater();
    } else {
        // The connection is its own context object, so this cleanup works even after the manager
        // is gone. Both signals may fire; a repeated deleteLater is harmless.
        connect(connection, &Http2Connection::activeChanged, connection, [connection](bool active) {
            if (!active)
                connection->deleteLater();
        });
        connect(connection, &Http2Connection::closed, connection, [connection] { connection->deleteLater(); });
    }
    // The state (and its timer) may be what called us: let it go later.
    QMetaObject::invokeMethod(this, [state] {}, Qt::QueuedConnection);
}

void SecureConnectionManager::removeConnection(Http2Connection *connection)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if ((*it)->connection.get() == connection) {
            dispose(it.key());
            return;
        }
    }
}

// Only new work is refused: openConnection returns null and getConnection throws, while requests
// already running keep their connections.
void SecureConnectionManager::close()
{
    m_closed = true;
}

// Tries the secure server name first when one is set, then calls itself with fallback set to use
// the real host name. A transport error in the fallback run is rethrown, not retried.
QCoro::Task<std::unique_ptr<QSslSocket>> SecureConnectionManager::_createSocket(HttpRequest request, ClientSetting setting,
                                                                               bool fallback)
{
    const QString host = request.host();
    QString address = host;
    // An address needs no resolving; a name goes through DoH, else the system resolver.
    if (QHostAddress(host).isNull()) {
        if (auto resolved = co_await DNS::instance().lookupAsync(host))
            address = *resolved;
    }

    const bool secure = setting.secureUri.has_value() && !setting.secureUri->host().isEmpty();
    // The pin is the path without its leading slash, so "/ab12" gives "ab12". It is compared with
    // the lowercase hex SHA-1 digest, so it must be written in lowercase without separators.
    const QString pin = secure ? setting.secureUri->path().mid(1) : QString();
    // Shared with the callback, which moves away inside params; it tells afterwards whether the
    // certificate was ever put to the pin check.
    auto checkRan = std::make_shared<bool>(false);

    SocketParams params;
    params.host = address;
    params.port = quint16(request.port());
    params.tls = true;
    // Only the name given in the handshake changes; the socket still goes to the address found for
    // the real host.
    params.serverName = (fallback || !secure) ? host : setting.secureUri->host();
    params.alpn = {QByteArrayLiteral("h2"), QByteArrayLiteral("http/1.1")};
    params.connectTimeoutMs = request.connectTimeoutMs > 0 ? request.connectTimeoutMs : 0;
    params.cancelToken = request.cancelToken;
    params.acceptBadCertificate = [checkRan, secure, pin](const QSslCertificate &certificate) {
        *checkRan = true;
        if (!secure || certificate.isNull())
            return false;
        return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha1).toHex()) == pin;
    };

    std::unique_ptr<QSslSocket> socket;
    try {
        auto opened = co_await openSocket(std::move(params));
        socket = std::move(opened.socket);
    } catch (const TransportError &error) {
        // Only a TLS failure on the first secure attempt, with the pin check never reached, falls
        // through to the retry. Once the check has run, its verdict stands.
        if (*checkRan || fallback || !secure || error.kind() != TransportError::Kind::TlsFailure)
            throw;
    }
    if (socket && (*checkRan || fallback || !secure))
        co_return socket;

    // The secure server name did not end with our pinned certificate (it
    // validated normally, so it is not our server's): try the real name.
    if (socket)
        socket->abort();
    ZodevadLogger::log(QStringLiteral("secure handshake with %1 not pinned, retrying with %2")
                           .arg(setting.secureUri->host(), host));
    co_return co_await _createSocket(std::move(request), std::move(setting), true);
}
