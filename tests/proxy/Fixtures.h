#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace test {

// A SOCKS5 server that answers with whatever the test scripts, and records
// what each connection sent after its CONNECT request.
class ScriptedSocks : public QObject {
    Q_OBJECT
public:
    struct Connection {
        QTcpSocket *socket = nullptr;
        QByteArray greeting;
        QByteArray request;
        QByteArray received; // bytes after the request
        int stage = 0;       // 0 greeting, 1 request, 2 data
        bool ended = false;  // the peer ended its sending direction
    };

    ScriptedSocks();
    quint16 port() const { return m_server.serverPort(); }

    QByteArray methodReply;
    QByteArray connectReply;
    // When set, the CONNECT reply waits for release().
    bool holdReply = false;
    void release();

    QList<std::shared_ptr<Connection>> connections;

private:
    void onData(const std::shared_ptr<Connection> &c);
    QTcpServer m_server;
};

// 05 00 00 01, four address bytes and two port bytes.
QByteArray ipv4Reply(int code = 0);

// An HTTP/1.1 origin server on loopback. "/bytes/N" answers N bytes of a
// fixed pattern; any other path answers "hello " and the request target.
// Every answer closes the connection.
class LoopbackHttp : public QObject {
    Q_OBJECT
public:
    LoopbackHttp();
    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> heads; // request heads as received

    static QByteArray pattern(qint64 size);

private:
    QTcpServer m_server;
};

// An echo server on loopback.
class Echo : public QObject {
    Q_OBJECT
public:
    Echo();
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

} // namespace test
