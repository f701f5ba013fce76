/*
 * Runs the local peers of the proxy tests: a SOCKS5 server, an HTTP origin and an echo server,
 * each on a loopback port the system picks. ScriptedSocks takes a connection through greeting,
 * request and data, answering from byte strings a test can replace beforehand; release() sends the
 * replies held back. LoopbackHttp computes its large bodies, so a test can compute the same bytes
 * and compare. Everything happens in socket signals, so the event loop must run for an answer to
 * go out.
 */
#include "Fixtures.h"

namespace test {

ScriptedSocks::ScriptedSocks()
    : methodReply("\x05\x00", 2)
    , connectReply(ipv4Reply())
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // The list and both handlers share the record, so a test can still read it after the
            // peer has gone.
            auto c = std::make_shared<Connection>();
            c->socket = socket;
            connections.append(c);
            connect(socket, &QTcpSocket::readyRead, this, [this, c] { onData(c); });
            connect(socket, &QTcpSocket::disconnected, this, [c] { c->ended = true; });
        }
    });
}

void ScriptedSocks::onData(const std::shared_ptr<Connection> &c)
{
    QByteArray data = c->socket->readAll();
    while (!data.isEmpty()) {
        if (c->stage == 0) {
            // A read may end anywhere: of 5 bytes arriving at once, 3 complete the greeting and
            // the other 2 go round the loop as request bytes.
            const qsizetype need = 3 - c->greeting.size();
            c->greeting += data.left(need);
            data.remove(0, need);
            if (c->greeting.size() == 3) {
                c->socket->write(methodReply);
                c->stage = 1;
            }
        } else if (c->stage == 1) {
            c->request += data;
            data.clear();
            // 05 01 00 03 len name port
            if (c->request.size() >= 5 && c->request.size() >= 7 + quint8(c->request[4])) {
                // Five bytes before the name and two port bytes after it: a 4-byte name makes 11.
                // Any surplus goes back into data, and the next turn files it as received.
                const qsizetype length = 7 + quint8(c->request[4]);
                data = c->request.mid(length);
                c->request.truncate(length);
                c->stage = 2;
                if (!holdReply)
                    c->socket->write(connectReply);
            }
        } else {
            c->received += data;
            data.clear();
        }
    }
}

void ScriptedSocks::release()
{
    holdReply = false;
    for (const auto &c : connections) {
        if (c->stage == 2)
            c->socket->write(connectReply);
    }
}

QByteArray ipv4Reply(int code)
{
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end.
    QByteArray reply("\x05\x00\x00\x01\x7f\x00\x00\x01\x1f\x90", 10);
    reply[1] = char(code);
    return reply;
}

LoopbackHttp::LoopbackHttp()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto head = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
                // The stored head keeps its blank line, so this holds once the answer is sent and
                // later bytes are dropped.
                if (head->endsWith("\r\n\r\n"))
                    return (void)socket->readAll();
                *head += socket->readAll();
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                head->truncate(end + 4);
                heads.append(*head);
                const QByteArray target = head->split(' ').value(1);
                QByteArray body;
                // A count that does not parse converts to 0: "/bytes/5?b=1" gets an empty body.
                if (target.startsWith("/bytes/"))
                    body = pattern(target.mid(7).toLongLong());
                else
                    body = "hello " + target;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                              + "\r\nConnection: close\r\n\r\n");
                socket->write(body);
                // Closes only after the queued body has been written.
                socket->disconnectFromHost();
            });
        }
    });
}

QByteArray LoopbackHttp::pattern(qint64 size)
{
    QByteArray out(size, Qt::Uninitialized);
    // The seed must not be zero, or every xor step would leave it zero. Being fixed, it makes a
    // shorter pattern a prefix of a longer one.
    quint32 x = 2463534242u;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x);
    }
    return out;
}

Echo::Echo()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

} // namespace test
