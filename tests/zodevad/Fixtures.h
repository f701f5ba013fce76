#pragma once

// Loopback peers for the transport tests: certificates made with openssl,
// a small HTTP/1.1 server, a connection-counting TCP forwarder and nghttpx.

#include "support/Peer.h"
#include "http/HttpTypes.h"

#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

namespace fx {

struct Certs {
    QString dir;
    QString caCert;
    QString serverCert, serverKey;   // valid for api.test, localhost, 127.0.0.1
    QString frontCert, frontKey;     // valid for front.test
    QString serverSha1;              // lower-case hex SHA-1 of the server certificate
};
// Made once per test process.
const Certs &certs();

// Built-in endpoints without DoH providers, a fresh settings store and the
// transport cache on it: what a suite needs before it races or relays.
void useFreshTransportState();

// HTTP/1.1 server with keep-alive; every request goes to the handler.
class MiniServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QUrl url;
        HttpHeaders headers;
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        HttpHeaders headers;
        QByteArray body;
        int delayMs = 0;
    };
    using Handler = std::function<Reply(const Request &)>;

    explicit MiniServer(Handler handler);
    quint16 port() const { return m_server.serverPort(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    int accepted = 0;
    QList<Request> requests;

private:
    QTcpServer m_server;
    Handler m_handler;
};

// Forwards TCP connections to 127.0.0.1:target and counts them.
class Forwarder : public QObject {
    Q_OBJECT
public:
    explicit Forwarder(quint16 target);
    quint16 port() const { return m_server.serverPort(); }
    int accepted = 0;
    int open = 0;   // client connections not yet closed

private:
    QTcpServer m_server;
    quint16 m_target;
};

// An HTTP proxy: CONNECT tunnels to 127.0.0.1, and plain requests in absolute
// form, which it answers itself (200, body "proxied <request line>").
class HttpProxy : public QObject {
    Q_OBJECT
public:
    HttpProxy();
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QList<QByteArray> requestLines;

private:
    QTcpServer m_server;
};

// nghttpx terminating TLS (h2 and http/1.1, or http/1.1 only) in front of a backend.
std::unique_ptr<test::Peer> startNghttpx(quint16 frontPort, quint16 backendPort, bool http1Only = false);

// A DoH JSON responder: name -> address; names not in the map get no answer.
MiniServer::Handler dohHandler(std::function<QByteArray(const QString &name)> answerFor);
QByteArray aAnswer(const QString &name, const QString &address, int ttl = 300);

} // namespace fx
