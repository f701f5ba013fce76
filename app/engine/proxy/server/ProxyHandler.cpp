/*
 * Joins a client socket to an upstream through callbacks that start and onPrepared register on the
 * two sockets. Client bytes run through onClientData and forward into the handler's dispose;
 * upstream bytes run through onHandlerData straight to the client. m_status moves one way, from
 * init to pending to running, and decides whether a chunk is classified, queued or forwarded.
 * Failures, timeouts and finished exchanges end in destroy, which m_destroyed lets run only once.
 */
#include "proxy/server/ProxyHandler.h"

#include "proxy/server/FirstChunk.h"
#include "proxy/server/HttpHandler.h"
#include "proxy/server/HttpsHandler.h"
#include "proxy/server/SocksHandler.h"
#include "proxy/server/StreamSocket.h"
#include "util/Logging.h"

namespace {

const char *statusName(ProxyHandler::Status status)
{
    switch (status) {
    case ProxyHandler::Status::init:
        return "init";
    case ProxyHandler::Status::pending:
        return "pending";
    case ProxyHandler::Status::running:
        return "running";
    }
    return "";
}

} // namespace

ProxyHandler::ProxyHandler(std::unique_ptr<StreamSocket> client, QHostAddress upstreamAddress, quint16 upstreamPort)
    : m_upstreamAddress(std::move(upstreamAddress))
    , m_upstreamPort(upstreamPort)
    , m_client(std::move(client))
{
}

// Defaulted here because the header only forward-declares the types its unique_ptr members hold,
// and deleting them needs the full definitions.
ProxyHandler::~ProxyHandler() = default;

void ProxyHandler::setTimeouts(int handshakeMs, int idleMs)
{
    m_handshakeMs = handshakeMs;
    m_idleMs = idleMs;
}

void ProxyHandler::start()
{
    m_lastActivity.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ProxyHandler::onTimer);
    if (m_handshakeMs > 0)
        m_timer.start(m_handshakeMs);
    else if (m_idleMs > 0)
        m_timer.start(m_idleMs);
    m_client->listen([this](const char *data, qsizetype size) { onClientData(data, size); },
                     [this](const QString &error) { onClientError(error); }, [this] { onClientDone(); });
    m_client->setOnDrained([this] { updateUpstreamReading(); });
}

void ProxyHandler::onTimer()
{
    if (m_destroyed)
        return;
    if (m_status != Status::running) {
        qCDebug(lcProxy) << "handshake timed out.";
        destroy();
        return;
    }
    // Activity only stamps the time; the timer is re-armed for what is left.
    const qint64 left = m_idleMs - m_lastActivity.elapsed();
    // With an idle limit of 600000 ms and the last bytes 200000 ms ago, left is 400000 and the
    // timer is armed for that long; at zero or below the connection ends.
    if (m_idleMs > 0 && left <= 0) {
        qCDebug(lcProxy) << "idle timed out.";
        destroy();
        return;
    }
    if (m_idleMs > 0)
        m_timer.start(int(left));
}

void ProxyHandler::onClientData(const char *data, qsizetype size)
{
    m_lastActivity.restart();
    qCDebug(lcProxy, "client data. size=%lld state=%s", static_cast<long long>(size), statusName(m_status));
    switch (m_status) {
    case Status::init: {
        // The kind is settled from this first chunk alone, however few bytes it holds; later
        // chunks are not classified.
        const RequestKind kind = classifyFirstChunk(QByteArrayView(data, size));
        std::unique_ptr<ProtocolHandler> handler;
        switch (kind) {
        case RequestKind::Socks:
            handler = std::make_unique<SocksHandler>();
            break;
        case RequestKind::Https:
            handler = std::make_unique<HttpsHandler>();
            break;
        case RequestKind::Http:
            handler = std::make_unique<HttpHandler>();
            break;
        case RequestKind::Unknown:
            qCWarning(lcProxy) << "unknown request.";
            destroy();
            return;
        }
        qCDebug(lcProxy, "%s request.", requestKindName(kind));
        // The bytes are copied because preparing the upstream can outlast this call, while data is
        // only a pointer into the caller's buffer.
        addHandler(std::move(handler), QByteArray(data, size));
        return;
    }
    case Status::pending:
        m_pending.append(data, size);
        updateClientReading();
        return;
    case Status::running:
        forward(data, size);
        return;
    }
}

void ProxyHandler::addHandler(std::unique_ptr<ProtocolHandler> handler, QByteArray firstChunk)
{
    // Status and m_handler are set before prepare because ready may run inside that call:
    // onPrepared uses m_handler and moves the status to running, which a later assignment here
    // would undo.
    m_status = Status::pending;
    m_handler = std::move(handler);
    m_handler->prepare(m_upstreamAddress, m_upstreamPort, firstChunk,
                       [this, firstChunk](const QString &error) { onPrepared(error, firstChunk); });
}

void ProxyHandler::onPrepared(const QString &error, const QByteArray &firstChunk)
{
    if (m_destroyed)
        return;
    if (!error.isEmpty()) {
        qCWarning(lcProxy).noquote() << "prepare failed." << error;
        destroy();
        return;
    }
    qCDebug(lcProxy) << "prepared.";
    m_handler->listen([this](const char *data, qsizetype size) { onHandlerData(data, size); },
                      [this] { onHandlerDone(); }, [this](const QString &e) { onHandlerError(e); });
    m_handler->upstream()->setOnDrained([this] { updateClientReading(); });

    // The first chunk goes out before the queue to keep the client's byte order. forward can
    // destroy the connection, hence the check after each call.
    forward(firstChunk.constData(), firstChunk.size());
    if (m_destroyed)
        return;
    if (!m_pending.isEmpty()) {
        // Emptied before forwarding, so that updateClientReading, called from forward, measures an
        // empty queue and can resume a paused client.
        const QByteArray pending = std::exchange(m_pending, {});
        forward(pending.constData(), pending.size());
        if (m_destroyed)
            return;
    }
    m_status = Status::running;
    m_lastActivity.restart();
    if (m_idleMs > 0)
        m_timer.start(m_idleMs);
    else
        m_timer.stop();
    updateClientReading();
    // The client may have finished sending while the upstream was prepared.
    if (m_clientClosed)
        m_handler->close();
}

// Callers that go on afterwards must check m_destroyed, since an exception from dispose ends the
// connection here. An empty optional means there is nothing to send back to the client.
void ProxyHandler::forward(const char *data, qsizetype size)
{
    std::optional<QByteArray> answer;
    try {
        answer = m_handler->dispose(data, size);
    } catch (const std::exception &e) {
        qCDebug(lcProxy) << "client error." << e.what();
        destroy();
        return;
    }
    if (answer) {
        qCDebug(lcProxy, "dispose response. size=%lld", static_cast<long long>(answer->size()));
        m_client->add(*answer);
    }
    updateClientReading();
}

void ProxyHandler::onHandlerData(const char *data, qsizetype size)
{
    m_lastActivity.restart();
    qCDebug(lcProxy, "handler data. size=%lld", static_cast<long long>(size));
    // A failed write shows up as the client's own error; nothing to do here.
    m_client->add(data, size);
    updateUpstreamReading();
}

// The upstream has finished sending. If the client has finished too, nothing is left to relay;
// otherwise only the client's sending side is closed, and its own bytes can still go upstream.
void ProxyHandler::onHandlerDone()
{
    qCDebug(lcProxy) << "remote socket done.";
    qCDebug(lcProxy) << "handler done. clientClosed=" << m_clientClosed;
    m_handlerClosed = true;
    if (m_clientClosed) {
        destroy();
        return;
    }
    m_client->close();
}

void ProxyHandler::onHandlerError(const QString &error)
{
    qCWarning(lcProxy).noquote() << "remote socket error." << error;
    qCDebug(lcProxy).noquote() << "handler error." << error;
    destroy();
}

void ProxyHandler::onClientDone()
{
    qCDebug(lcProxy) << "client done. handlerClosed=" << m_handlerClosed;
    m_clientClosed = true;
    // Without a handler there is nothing to relay to. While pending, only the flag is set: queued
    // bytes must go out first, so onPrepared closes the upstream after sending them.
    if (!m_handler || m_handlerClosed) {
        destroy();
        return;
    }
    if (m_status == Status::running)
        m_handler->close();
}

void ProxyHandler::onClientError(const QString &error)
{
    qCDebug(lcProxy).noquote() << "client error." << error;
    destroy();
}

// While pending the measured queue is m_pending, afterwards the upstream's unsent bytes. kHighMark
// is 131072 bytes: a queue of exactly that size keeps reading on, one byte more pauses it. pause
// and resume are called only on a change.
void ProxyHandler::updateClientReading()
{
    if (m_destroyed)
        return;
    bool full = false;
    if (m_status == Status::pending)
        full = m_pending.size() > kHighMark;
    else if (m_handler && m_handler->upstream())
        full = m_handler->upstream()->bytesToWrite() > kHighMark;
    if (full == m_clientPaused)
        return;
    m_clientPaused = full;
    if (full)
        m_client->pause();
    else
        m_client->resume();
}

void ProxyHandler::updateUpstreamReading()
{
    if (m_destroyed || !m_handler || !m_handler->upstream())
        return;
    const bool full = m_client->bytesToWrite() > kHighMark;
    if (full == m_upstreamPaused)
        return;
    m_upstreamPaused = full;
    if (full)
        m_handler->upstream()->pause();
    else
        m_handler->upstream()->resume();
}

void ProxyHandler::destroy()
{
    if (m_destroyed)
        return;
    // Set first, so that a callback set off by the teardown cannot enter again and finished is
    // emitted once; ProxyServer lowers its client count on that signal.
    m_destroyed = true;
    m_timer.stop();
    qCDebug(lcProxy) << "destroy.";
    m_client->destroy();
    if (m_handler)
        m_handler->destroy();
    Q_EMIT finished();
    // Sockets and handler go with this object, outside their own callbacks.
    deleteLater();
}
