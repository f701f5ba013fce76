/*
 * Serves GET requests on the loopback interface by fetching the address in their uri parameter
 * through the transport's client and streaming images back. wrap() starts the server when needed
 * and builds addresses carrying this object's key. Each connection carries one request:
 * onConnection() gathers its head, handle() checks it and relay() fetches and forwards. m_limits
 * bounds connections, head time, surplus input and unsent output along the way. The relays share
 * m_client, which gets the transport's settings anew before each fetch.
 */
#include "zodevad/HTTP.h"

#include "runtime/ServiceRegistry.h"

#include "util/LocalRequest.h"
#include "zodevad/Zodevad.h"
#include "zodevad/ZodevadLogger.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <openssl/crypto.h>

namespace {

// Compared after each piece is appended while the blank line is still missing: a buffer growing
// from 10 KiB to 17 KiB without one is answered with 400.
constexpr int kMaxRequestHead = 16 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 415: return "Unsupported Media Type";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Every answer: nothing a browser could run or sniff into something runnable.
const QByteArray kSafetyHeaders =
    "X-Content-Type-Options: nosniff\r\nContent-Security-Policy: sandbox\r\nConnection: close\r\n";

void answer(QTcpSocket *socket, int status, const QByteArray &text)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(text.size()) +
                  "\r\n" + kSafetyHeaders + "\r\n" + text);
    // Closing this way lets Qt send what was just written first; abort() would throw the answer
    // away.
    socket->disconnectFromHost();
}

// Upstream headers an image view needs; nothing that sets state (cookies) or
// sends the browser elsewhere.
bool isPassedOn(const QByteArray &name)
{
    const QByteArray n = name.toLower();
    return n == "content-type" || n == "content-length" || n == "cache-control" || n == "etag" ||
           n == "last-modified" || n == "expires";
}

bool isImage(const QByteArray &contentType)
{
    return contentType.trimmed().toLower().startsWith("image/");
}

bool sameKey(const QByteArray &given, const QByteArray &key)
{
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the timing does not show how
    // much of a key matched. The sizes are compared first because it reads key.size() bytes from
    // both sides.
    return given.size() == key.size() && CRYPTO_memcmp(given.constData(), key.constData(), key.size()) == 0;
}

} // namespace

HTTP &HTTP::instance()
{
    return ServiceRegistry::instance().ensure<HTTP>();
}

HTTP::HTTP()
{
    // Two 64-bit words are 16 random bytes, or 32 hex digits, which need no escaping in an
    // address. Another object draws another key, so addresses wrapped by an earlier one are
    // refused.
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    m_key = QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
    m_client.options().connectTimeoutMs = 10000;
    m_client.options().receiveTimeoutMs = 30000;
}

HTTP::~HTTP() = default;

void HTTP::setPort(std::optional<quint16> port)
{
    if (port == m_port)
        return;
    m_port = port;
    if (m_server)
        [](HTTP *self) -> QCoro::Task<void> { co_await self->restart(); }(this);
}

quint16 HTTP::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

QCoro::Task<void> HTTP::start()
{
    if (m_server)
        co_return;
    auto server = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose. If the wanted port is taken, the retry below settles for any
    // free one, so callers have to ask serverPort() for the real number. If that fails too,
    // m_server stays null and wrap() returns none.
    if (!server->listen(QHostAddress::LocalHost, m_port.value_or(0))) {
        ZodevadLogger::log(QStringLiteral("http server start failed. retrying to start at random port."), server->errorString());
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            ZodevadLogger::log(QStringLiteral("http server start failed."), server->errorString());
            co_return;
        }
    }
    connect(server.get(), &QTcpServer::newConnection, this, &HTTP::onConnection);
    connect(server.get(), &QTcpServer::acceptError, this, [](QAbstractSocket::SocketError error) {
        ZodevadLogger::log(QStringLiteral("http server error. error: %1").arg(int(error)));
    });
    // Set only after listening has succeeded, so a non-null m_server means there is a port to
    // connect to.
    m_server = std::move(server);
    ZodevadLogger::log(QStringLiteral("http server started at %1.").arg(m_server->serverPort()));
}

QCoro::Task<void> HTTP::stop()
{
    if (!m_server)
        co_return;
    auto server = std::move(m_server);
    server->close();
    ZodevadLogger::log(QStringLiteral("http server stopped."));
}

QCoro::Task<void> HTTP::restart()
{
    co_await stop();
    co_await start();
}

QCoro::Task<std::optional<QString>> HTTP::wrap(QString address)
{
    co_await start();
    const quint16 port = serverPort();
    if (port < 1)
        co_return std::nullopt;
    // Escaping keeps the address's own query inside the one uri parameter: a?b=1&c=2 becomes
    // a%3Fb%3D1%26c%3D2. handle() undoes it with FullyDecoded.
    co_return QStringLiteral("http://127.0.0.1:%1/proxy?key=%2&uri=").arg(port).arg(QString::fromLatin1(m_key)) +
        QString::fromLatin1(QUrl::toPercentEncoding(address, "!*'()"));
}

void HTTP::onConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied
    // each time.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        // Refused before it is counted, and before the handler that counts down is connected, so
        // the number stays right.
        if (m_clients >= m_limits.maxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_clients;
        // Qt makes accepted sockets children of the server. Moving them here lets running relays
        // outlive stop() and restart(), which destroy the server.
        socket->setParent(this);
        // Tied to destruction because the ways a connection can end all lead to deleteLater(),
        // possibly more than once, while destroyed comes once per socket.
        connect(socket, &QObject::destroyed, this, [this] { --m_clients; });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        auto *headTimer = new QTimer(socket);
        headTimer->setSingleShot(true);
        connect(headTimer, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // Started once and not renewed by incoming data, so a client that sends its head byte by
        // byte is still cut off at the limit.
        headTimer->start(m_limits.headTimeoutMs);
        auto buffer = std::make_shared<QByteArray>();
        auto started = std::make_shared<bool>(false);
        auto extra = std::make_shared<qsizetype>(0);
        connect(socket, &QIODevice::readyRead, this, [this, socket, buffer, started, extra, headTimer] {
            if (*started) {
                // A GET has no body worth reading; a client that keeps sending is not ours.
                *extra += socket->readAll().size();
                if (*extra > m_limits.maxBody) {
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > kMaxRequestHead) {
                    *started = true;
                    headTimer->stop();
                    answer(socket, 400, "Bad Request");
                }
                return;
            }
            *started = true;
            headTimer->stop();
            *extra = buffer->size() - end - 4;
            // Bytes behind the blank line count as body. With 300 bytes buffered and the blank
            // line at offset 250, 300 - 250 - 4 leaves 46.
            if (*extra > m_limits.maxBody) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            handle(socket, buffer->left(end));
        });
    }
}

void HTTP::handle(QTcpSocket *socket, QByteArray head)
{
    const auto request = LocalRequest::parse(head);
    if (!request) {
        answer(socket, 400, "Bad Request");
        return;
    }
    // A rebound DNS name or another site's page gets nothing, not even which paths exist.
    const quint16 port = serverPort();
    if (!request->hostIsLoopback(port) || request->isCrossSite(port)) {
        answer(socket, 403, "Forbidden");
        return;
    }
    const QUrl target = QUrl::fromEncoded(request->target);
    if (target.path() != QLatin1String("/proxy")) {
        answer(socket, 404, "Not Found");
        return;
    }
    // The checks from the path on run in a fixed order, path, method, uri and key, and the first
    // that fails sets the status. A request with both a wrong path and a wrong key therefore gets
    // 404.
    if (request->method != "GET") {
        answer(socket, 405, "Method Not Allowed");
        return;
    }
    const QUrlQuery query(target);
    if (!query.hasQueryItem(QStringLiteral("uri"))) {
        answer(socket, 400, "Bad Request");
        return;
    }
    if (!sameKey(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded).toLatin1(), m_key)) {
        answer(socket, 403, "Forbidden");
        return;
    }
    const QString address = query.queryItemValue(QStringLiteral("uri"), QUrl::FullyDecoded);
    ZodevadLogger::log(QStringLiteral("http server request: ") + QString::fromLatin1(request->method) +
                       QLatin1Char(' ') + address);
    // The socket may be deleted while the fetch is waiting; the QPointer then turns null, and
    // relay() tests it before each write.
    relay(QPointer<QTcpSocket>(socket), address);
}

QCoro::Task<void> HTTP::relay(QPointer<QTcpSocket> socket, QString target)
{
    // The transport's current secure settings, and a fresh connection manager, for every request.
    Zodevad::instance().secure(m_client);
    auto cancel = CancelToken::create();
    // Context of the connection below. It lives in the coroutine frame, so a disconnect after the
    // relay has ended no longer reaches the token.
    QObject guard;
    connect(socket.data(), &QAbstractSocket::disconnected, &guard, [cancel] { cancel->cancel(QStringLiteral("client gone")); });
    // Cancelling from inside the client's own callbacks would pull the
    // connection away under it; the loop does it next.
    const auto cancelSoon = [cancel](const QString &reason) {
        QTimer::singleShot(0, cancel.get(), [cancel, reason] { cancel->cancel(reason); });
    };

    // Together these tell how far the answer has got: neither set means a 500 can still be sent,
    // answered alone means a short text went out, and both mean image bytes are flowing.
    bool answered = false;
    bool streaming = false;
    const qsizetype maxQueued = m_limits.maxQueued;
    RequestOptions options;
    options.responseType = ResponseType::Stream;
    options.statusMustSucceed = false;
    options.cancelToken = cancel;
    // The handlers refer to locals of this coroutine, which stay in place while get() is awaited.
    options.onHead = [&](const HttpResponse &head) {
        if (!socket)
            return;
        answered = true;
        // An answer without a usable status is passed on as 200.
        const int status = head.statusCode > 0 ? head.statusCode : 200;
        // An upstream 200 with an HTML page becomes 415, while a 404 with an HTML page stays 404.
        if (!isImage(head.header("content-type"))) {
            // Not a picture: its status, but none of its bytes.
            answer(socket, status >= 300 ? status : 415, reasonPhrase(status >= 300 ? status : 415));
            cancelSoon(QStringLiteral("not an image"));
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        // Framing headers such as transfer-encoding are not copied. The reader finds the end by
        // content-length if upstream sent one, and otherwise by the close of the connection.
        for (const auto &h : head.headers)
            if (isPassedOn(h.first))
                out += h.first + ": " + h.second + "\r\n";
        out += kSafetyHeaders + "\r\n";
        socket->write(out);
        streaming = true;
    };
    options.onData = [&](const QByteArray &chunk) {
        if (!socket || !streaming)
            return;
        socket->write(chunk);
        // Checked after each write, so the queue can exceed the limit by at most the chunk just
        // added; the default limit is 8 MiB.
        if (socket->bytesToWrite() > maxQueued) {
            // The reader does not keep up; drop it rather than hold the picture in memory.
            streaming = false;
            socket->abort();
            cancelSoon(QStringLiteral("client too slow"));
        }
    };
    try {
        co_await m_client.get(target, std::move(options));
    } catch (const std::exception &e) {
        // An error after a short text answer is the expected result of cancelSoon() and is not
        // logged. Once streaming has begun the status is already out, so closing the connection is
        // all that is left to do.
        if (!answered || streaming)
            ZodevadLogger::log(QStringLiteral("http server proxy error. error: "), e);
        if (socket && !answered) {
            answer(socket, 500, "Internal Server Error");
            co_return;
        }
    }
    if (socket)
        socket->disconnectFromHost();
}
