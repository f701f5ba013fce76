/*
 * Serves the proxy auto-configuration script over a small local HTTP server, filling the SOCKS
 * port and the user's rules into a template. start() loads the rules and listens; each accepted
 * socket goes through serve(), which collects the request head, and then answer(), which replies
 * once and disconnects. Sockets are detached from the server and delete themselves, so they may
 * outlive it, and m_clients follows their destruction.
 */
#include "proxy/server/PacServer.h"

#include "proxy/server/UserRules.h"
#include "util/LocalRequest.h"
#include "util/Logging.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>
#include <utility>

namespace {

// A PAC request is one short line and a few headers.
constexpr qsizetype kMaxRequestHead = 16 * 1024;

QByteArray response(const QByteArray &status, const QByteArray &body)
{
    // The length has to count bytes, so body must already be encoded.
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

PacServer::PacServer(quint16 port, quint16 socksPort, QHostAddress bindAddress, QObject *parent)
    : QObject(parent)
    , m_bindAddress(std::move(bindAddress))
    , m_port(port)
    , m_socksPort(socksPort)
{
}

PacServer::~PacServer()
{
    stop();
}

QString PacServer::scriptString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u >= 0x20 && u < 0x7f) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString PacServer::render(QString pacTemplate, quint16 socksPort, const QStringList &directRules,
                          const QStringList &proxyRules)
{
    pacTemplate.replace(QLatin1String("${PORT}"), QString::number(socksPort));
    const auto array = [](const QStringList &rules) {
        QStringList literals;
        for (const QString &rule : rules)
            literals.append(scriptString(rule));
        return QLatin1Char('[') + literals.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    // Both places are found in the template itself, and the later one is
    // filled first, so inserted rules are never taken for a placeholder.
    struct Place {
        qsizetype at;
        qsizetype size;
        QString text;
    };
    const QLatin1String directMark("[\"ddddd\"]");
    const QLatin1String proxyMark("[\"ppppp\"]");
    Place places[] = {{pacTemplate.indexOf(directMark), directMark.size(), array(directRules)},
                      {pacTemplate.indexOf(proxyMark), proxyMark.size(), array(proxyRules)}};
    // With the marks at 100 and 200, the one at 200 is replaced first and 100 stays a valid
    // position. A missing mark has position -1, sorts last and is skipped below.
    if (places[0].at < places[1].at)
        std::swap(places[0], places[1]);
    for (const Place &place : places) {
        if (place.at >= 0)
            pacTemplate.replace(place.at, place.size, place.text);
    }
    return pacTemplate;
}

QCoro::Task<void> PacServer::start()
{
    // Requests are answered from these copies, so a changed rules file takes effect only at the
    // next start.
    m_directRules = UserRules::readFile(UserRules::filePath(UserRules::direct));
    m_proxyRules = UserRules::readFile(UserRules::filePath(UserRules::proxy));

    auto server = std::make_unique<QTcpServer>();
    // The exception reaches whoever awaits the task; m_server is not yet assigned, so a failed
    // start leaves it as it was.
    if (!server->listen(m_bindAddress, m_port))
        throw std::runtime_error(server->errorString().toStdString());
    QTcpServer *raw = server.get();
    connect(raw, &QTcpServer::acceptError, this, [](QAbstractSocket::SocketError error) {
        qCWarning(lcProxy) << "pac server error." << error;
    });
    connect(raw, &QTcpServer::newConnection, this, [this, raw] {
        while (QTcpSocket *socket = raw->nextPendingConnection()) {
            // Connections over the limit are still taken from the queue and aborted, so that they
            // do not stay pending.
            if (m_clients >= m_limits.maxClients) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            serve(socket);
        }
    });
    m_server = std::move(server);
    co_return;
}

void PacServer::stop()
{
    if (!m_server)
        return;
    m_server->close();
    // Accepted sockets are not deleted here, because serve() has taken them out of the server's
    // ownership.
    m_server.reset();
    qCDebug(lcProxy) << "pac server done.";
}

quint16 PacServer::port() const
{
    return m_server && m_server->isListening() ? m_server->serverPort() : 0;
}

QString PacServer::pacUrl() const
{
    // The port is 0 unless the server is listening, so the address is usable only between start()
    // and stop().
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QLatin1String(kPacPath));
}

void PacServer::serve(QTcpSocket *socket)
{
    // Sockets belong to this server's lifetime only through their own close.
    socket->setParent(nullptr);
    ++m_clients;
    // Counting down on destruction covers every way a socket can end, exactly once. With this as
    // context, nothing is called after the server itself is gone.
    connect(socket, &QObject::destroyed, this, [this] { --m_clients; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The time runs from acceptance and is not extended by incoming data, so it also ends clients
    // that send their head very slowly. The timer is dropped if the socket is destroyed first.
    QTimer::singleShot(m_limits.requestTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    // The socket is the context here and can outlive the server, hence the guarded pointer.
    connect(socket, &QTcpSocket::readyRead, socket, [self = QPointer<PacServer>(this), socket] {
        if (!self) {
            socket->abort();
            return;
        }
        if (socket->property("answered").toBool()) {
            socket->readAll();
            return;
        }
        // A head may arrive in several reads; the part so far is kept as a property of its own
        // socket, which needs no table of connections.
        QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head.size() > kMaxRequestHead) {
                socket->abort();
                socket->deleteLater();
            } else {
                socket->setProperty("head", head);
            }
            return;
        }
        socket->setProperty("answered", true);
        socket->setProperty("head", QVariant());
        self->answer(socket, head.left(end));
    });
}

void PacServer::answer(QTcpSocket *socket, const QByteArray &requestHead)
{
    // Any method is answered; only the path is compared.
    const auto request = LocalRequest::parse(requestHead);
    if (!request) {
        socket->write(response("400 Bad Request", "Bad Request"));
        socket->disconnectFromHost();
        return;
    }
    if (!request->hostIsLoopback(port())) {
        socket->write(response("403 Forbidden", "Forbidden"));
        socket->disconnectFromHost();
        return;
    }
    const QByteArray path = request->path();

    if (path == kPacPath) {
        QFile file(QStringLiteral(":/assets/acls/gfwlist.pac"));
        if (!file.open(QIODevice::ReadOnly)) {
            // No template, no answer; the server itself goes on.
            qCWarning(lcProxy) << "pac server error." << file.errorString();
            socket->abort();
            return;
        }
        const QString body = render(QString::fromUtf8(file.readAll()), m_socksPort, m_directRules, m_proxyRules);
        socket->write(response("200 OK", body.toUtf8()));
    } else {
        socket->write(response("404 Not Found", "Not Found"));
    }
    // Unlike abort(), this lets the queued answer go out first; the disconnected signal then
    // deletes the socket.
    socket->disconnectFromHost();
}
