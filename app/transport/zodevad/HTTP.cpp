#include "zodevad/HTTP.h"

#include "runtime/ServiceRegistry.h"

#include "zodevad/Zodevad.h"
#include "zodevad/ZodevadLogger.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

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
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

void answer(QTcpSocket *socket, int status, const QByteArray &text)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(text.size()) +
                  "\r\nConnection: close\r\n\r\n" + text);
    socket->disconnectFromHost();
}

bool isHopByHop(const QByteArray &name)
{
    const QByteArray n = name.toLower();
    return n == "connection" || n == "keep-alive" || n == "transfer-encoding" || n == "proxy-connection" ||
           n == "upgrade" || n == "te" || n == "trailer";
}

} // namespace

HTTP &HTTP::instance()
{
    return ServiceRegistry::instance().ensure<HTTP>();
}

HTTP::HTTP()
{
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
    co_return QStringLiteral("http://127.0.0.1:%1/proxy?uri=").arg(port) +
        QString::fromLatin1(QUrl::toPercentEncoding(address, "!*'()"));
}

void HTTP::onConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        socket->setParent(this);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        auto started = std::make_shared<bool>(false);
        connect(socket, &QIODevice::readyRead, this, [this, socket, buffer, started] {
            if (*started) {
                socket->readAll();   // a GET has no body worth reading
                return;
            }
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > kMaxRequestHead) {
                    *started = true;
                    answer(socket, 400, "Bad Request");
                }
                return;
            }
            *started = true;
            handle(socket, buffer->left(end));
        });
    }
}

void HTTP::handle(QTcpSocket *socket, QByteArray head)
{
    const QByteArray requestLine = head.left(head.indexOf("\r\n") < 0 ? head.size() : head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/1.")) {
        answer(socket, 400, "Bad Request");
        return;
    }
    const QByteArray method = parts.at(0);
    const QUrl target = QUrl::fromEncoded(parts.at(1));
    if (target.path() != QLatin1String("/proxy")) {
        answer(socket, 404, "Not Found");
        return;
    }
    if (method != "GET") {
        answer(socket, 405, "Method Not Allowed");
        return;
    }
    const QUrlQuery query(target);
    if (!query.hasQueryItem(QStringLiteral("uri"))) {
        answer(socket, 400, "Bad Request");
        return;
    }
    const QString address = query.queryItemValue(QStringLiteral("uri"), QUrl::FullyDecoded);
    ZodevadLogger::log(QStringLiteral("http server request: ") + QString::fromLatin1(method) + QLatin1Char(' ') + address);
    relay(QPointer<QTcpSocket>(socket), address);
}

QCoro::Task<void> HTTP::relay(QPointer<QTcpSocket> socket, QString target)
{
    // The transport's current secure settings, and a fresh connection manager, for every request.
    Zodevad::instance().secure(m_client);
    auto cancel = CancelToken::create();
    QObject guard;
    connect(socket.data(), &QAbstractSocket::disconnected, &guard, [cancel] { cancel->cancel(QStringLiteral("client gone")); });

    bool headSent = false;
    RequestOptions options;
    options.responseType = ResponseType::Stream;
    options.statusMustSucceed = false;
    options.cancelToken = cancel;
    options.onHead = [&](const HttpResponse &head) {
        if (!socket)
            return;
        const int status = head.statusCode > 0 ? head.statusCode : 200;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        for (const auto &h : head.headers)
            if (!isHopByHop(h.first))
                out += h.first + ": " + h.second + "\r\n";
        out += "Connection: close\r\n\r\n";
        socket->write(out);
        headSent = true;
    };
    options.onData = [&](const QByteArray &chunk) {
        if (socket)
            socket->write(chunk);
    };
    try {
        co_await m_client.get(target, std::move(options));
    } catch (const std::exception &e) {
        ZodevadLogger::log(QStringLiteral("http server proxy error. error: "), e);
        if (socket && !headSent) {
            answer(socket, 500, "Internal Server Error");
            co_return;
        }
    }
    if (socket)
        socket->disconnectFromHost();
}
