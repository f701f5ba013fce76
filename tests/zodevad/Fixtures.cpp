/*
 * Builds the loopback network that the transport tests talk to: throwaway certificates, a small
 * HTTP server, a TCP forwarder, an HTTP proxy, an nghttpx front and canned DNS-over-HTTPS replies.
 * The three in-process servers listen on ports picked by the system and are driven by Qt signals,
 * so traffic moves only while an event loop runs. They record connections or requests for tests to
 * read back. Certificates are made once per process and nghttpx is started with them. A handler
 * from dohHandler plugs into MiniServer, and useFreshTransportState resets the endpoints, settings
 * and cache that the transport starts from.
 */
#include "Fixtures.h"

#include "runtime/ServiceRegistry.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"
#include "util/Endpoints.h"
#include "zodevad/Cache.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>

namespace fx {

namespace {

// Blocks until openssl is done, for at most 30 seconds. File names in the arguments are relative
// to dir. A missing program, a timeout and a non-zero exit code all end in the exception, which
// carries error output too because the channels are merged.
void run(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + p.readAll().toStdString());
}

// Expects ca.pem and ca.key in dir already. It makes a key and a request, then has the CA sign the
// request.
void signedCert(const QString &dir, const QString &name, const QString &san)
{
    run(dir, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key",
              "-out", name + ".csr", "-subj", "/CN=" + name});
    // The alternative names go into a file of their own because openssl x509 does not copy
    // extensions from the request by default. Closing the file flushes it before openssl reads it.
    QFile ext(dir + "/" + name + ".ext");
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=" + san.toUtf8() +
              "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    ext.close();
    run(dir, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
              name + ".pem", "-days", "30", "-extfile", name + ".ext"});
}

} // namespace

const Certs &certs()
{
    // Made on the first call and shared from then on. If a step throws, the static stays
    // uninitialised and the next call tries again.
    static const Certs made = [] {
        Certs c;
        c.dir = test::freshDir(QStringLiteral("certs"));
        run(c.dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    "ca.key", "-out", "ca.pem", "-days", "30", "-subj", "/CN=Tiro Test CA"});
        // The two certificates share no host name, so a client that checks names can tell which of
        // them it was given.
        signedCert(c.dir, "server", "DNS:api.test,DNS:localhost,IP:127.0.0.1");
        signedCert(c.dir, "front", "DNS:front.test");
        c.caCert = c.dir + "/ca.pem";
        c.serverCert = c.dir + "/server.pem";
        c.serverKey = c.dir + "/server.key";
        c.frontCert = c.dir + "/front.pem";
        c.frontKey = c.dir + "/front.key";
        const auto cert = QSslCertificate::fromPath(c.serverCert).value(0);
        // Lower-case hex without separators, 40 characters long.
        c.serverSha1 = QString::fromLatin1(cert.digest(QCryptographicHash::Sha1).toHex());
        return c;
    }();
    return made;
}

MiniServer::MiniServer(Handler handler) : m_handler(std::move(handler))
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time.
        while (auto *socket = m_server.nextPendingConnection()) {
            ++accepted;
            // One buffer per connection, shared with the handler so that it lives from one
            // readyRead to the next. A request may arrive in pieces.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QIODevice::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // One read can hold several requests. Each round takes one complete request off
                // the front and answers it, and the loop ends when the rest is incomplete.
                while (true) {
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QList<QByteArray> lines = buffer->left(end).split('\n');
                    Request request;
                    const QList<QByteArray> first = lines.first().trimmed().split(' ');
                    request.method = first.value(0);
                    qint64 length = 0;
                    for (int i = 1; i < lines.size(); ++i) {
                        const QByteArray line = lines.at(i).trimmed();
                        const int colon = line.indexOf(':');
                        // Skips lines without a colon or with nothing before it.
                        if (colon <= 0)
                            continue;
                        const QByteArray name = line.left(colon).trimmed(), value = line.mid(colon + 1).trimmed();
                        request.headers.append({name, value});
                        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                            length = value.toLongLong();
                    }
                    // With the blank line found at 100 and a Content-Length of 20, the request is
                    // complete at 124 bytes. Until then the buffer is left untouched and the
                    // headers are parsed again on the next read.
                    if (buffer->size() < end + 4 + length)
                        return;
                    request.body = buffer->mid(end + 4, length);
                    buffer->remove(0, end + 4 + int(length));
                    request.url = QUrl(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(first.value(1)));
                    // Recorded before the handler runs, so a request counts even if its reply is
                    // delayed or cannot be delivered.
                    requests.append(request);
                    const Reply reply = m_handler(request);
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
                    for (const auto &h : reply.headers)
                        out += h.first + ": " + h.second + "\r\n";
                    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
                    // The socket deletes itself on disconnect, which can happen during the delay.
                    // The guarded pointer is null by then and the reply is dropped.
                    QPointer<QTcpSocket> target(socket);
                    if (reply.delayMs > 0)
                        QTimer::singleShot(reply.delayMs, this, [target, out] {
                            if (target)
                                target->write(out);
                        });
                    else
                        socket->write(out);
                }
            });
        }
    });
}

Forwarder::Forwarder(quint16 target) : m_target(target)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (auto *client = m_server.nextPendingConnection()) {
            ++accepted;
            ++open;
            // Owned by the client socket, so deleting the client closes both sides.
            auto *upstream = new QTcpSocket(client);
            upstream->connectToHost(QHostAddress::LocalHost, m_target);
            // Bytes that arrive before the upstream is connected are left in the client's own
            // buffer. The connected handler below sends them on, so an early request is not lost.
            connect(client, &QIODevice::readyRead, upstream, [client, upstream] {
                if (upstream->state() == QAbstractSocket::ConnectedState)
                    upstream->write(client->readAll());
            });
            connect(upstream, &QAbstractSocket::connected, client, [client, upstream] { upstream->write(client->readAll()); });
            connect(upstream, &QIODevice::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QAbstractSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            // Lowers only the number of open connections; accepted keeps the total, so tests can
            // tell reuse from reconnecting.
            connect(client, &QAbstractSocket::disconnected, this, [this, client] {
                --open;
                client->deleteLater();
            });
        }
    });
}

HttpProxy::HttpProxy()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (auto *client = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            auto tunnel = std::make_shared<QPointer<QTcpSocket>>();
            connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QIODevice::readyRead, this, [this, client, buffer, tunnel] {
                // Set once a CONNECT has been handled. From then on bytes are passed through
                // unread, as they may be TLS.
                if (*tunnel) {
                    (*tunnel)->write(client->readAll());
                    return;
                }
                buffer->append(client->readAll());
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                requestLines.append(line);
                const QList<QByteArray> parts = line.split(' ');
                // Plain requests are not forwarded. The proxy answers them itself with "proxied "
                // and the request line, which shows the client that its request came this way.
                if (parts.value(0) != "CONNECT") {
                    const QByteArray body = "proxied " + line;
                    client->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    return;
                }
                // Whatever the client sent after the CONNECT header already belongs to the tunnel
                // and is held until the upstream is connected.
                const QByteArray rest = buffer->mid(end + 4);
                auto *upstream = new QTcpSocket(client);
                *tunnel = upstream;
                // Only the port is used and the host is ignored: "api.test:8443" leads to port
                // 8443 on loopback, so test names need not resolve.
                upstream->connectToHost(QHostAddress::LocalHost, quint16(parts.value(1).split(':').value(1).toUInt()));
                connect(upstream, &QAbstractSocket::connected, client, [client, upstream, rest] {
                    client->write("HTTP/1.1 200 Connection Established\r\n\r\n");
                    upstream->write(rest);
                });
                connect(upstream, &QIODevice::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
                connect(upstream, &QAbstractSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            });
        }
    });
}

// The server certificate is the default and the front one is added with --subcert, so nghttpx
// picks between them by the name in the TLS handshake. Returns once the front port accepts
// connections, and throws with the program's output if it does not.
std::unique_ptr<test::Peer> startNghttpx(quint16 frontPort, quint16 backendPort, bool http1Only)
{
    const auto &c = certs();
    QStringList args{QStringLiteral("--conf=/dev/null"),
                     QStringLiteral("-f127.0.0.1,%1").arg(frontPort),
                     QStringLiteral("-b127.0.0.1,%1").arg(backendPort),
                     QStringLiteral("--workers=1"),
                     QStringLiteral("--no-ocsp"),
                     QStringLiteral("--errorlog-file=/dev/stderr"),
                     QStringLiteral("--accesslog-file=/dev/null"),
                     QStringLiteral("--subcert=%1:%2").arg(c.frontKey, c.frontCert)};
    // Offers HTTP/1.1 alone during the handshake, which keeps clients from negotiating HTTP/2.
    if (http1Only)
        args << QStringLiteral("--npn-list=http/1.1");
    args << c.serverKey << c.serverCert;
    auto peer = std::make_unique<test::Peer>(QStringLiteral("nghttpx"), args);
    if (!peer->waitForPort(frontPort))
        throw std::runtime_error("nghttpx did not start: " + peer->output().toStdString());
    return peer;
}

QByteArray aAnswer(const QString &name, const QString &address, int ttl)
{
    // The first arg call fills %1 and %2 together and the second puts the TTL in %3. The owner
    // gets a trailing dot: "a.test" is written as "a.test.".
    return QStringLiteral(R"({"Status":0,"Question":[{"name":"%1.","type":1}],"Answer":[{"name":"%1.","type":1,"TTL":%3,"data":"%2"}]})")
        .arg(name, address).arg(ttl).toUtf8();
}

MiniServer::Handler dohHandler(std::function<QByteArray(const QString &name)> answerFor)
{
    return [answerFor](const MiniServer::Request &request) {
        MiniServer::Reply reply;
        const QString name = QUrlQuery(request.url).queryItemValue(QStringLiteral("name"));
        reply.headers = {{"Content-Type", "application/dns-json"}};
        reply.body = answerFor(name);
        // An empty answer becomes a valid reply with status 3, the DNS code for a name that does
        // not exist.
        if (reply.body.isEmpty())
            reply.body = R"({"Status":3,"Answer":[]})";
        return reply;
    };
}

// The built-in DNS-over-HTTPS providers are removed, so lookups do not go out to public resolvers.
// The new setting service is registered before the Cache is initialised, because the Cache stores
// its values there.
void useFreshTransportState()
{
    Endpoints e = Endpoints::builtIn();
    e.dohProviders.clear();
    e.dohBackupProviders.clear();
    Endpoints::setCurrent(e);
    ServiceRegistry::instance().put(test::await(SettingService::init(test::freshDir("prefs") + "/p.db")));
    test::await(Cache::instance().init());
}

} // namespace fx
