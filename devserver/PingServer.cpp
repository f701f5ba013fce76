/*
 * Answers a TCP reachability probe: a client that sends "ping" gets "pong" and is disconnected.
 */
#include "PingServer.h"

#include <QTcpSocket>

#include <memory>

PingServer::PingServer(QObject *parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Collects input across reads, since TCP may deliver "ping" in pieces.
            auto seen = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, seen] {
                *seen += socket->readAll();
                if (seen->contains("ping")) {
                    socket->write("pong");
                    // Closes only after the pending "pong" is written, unlike abort(), which drops
                    // the connection at once.
                    socket->disconnectFromHost();
                } else if (seen->size() > 64) {
                    socket->abort();
                }
            });
        }
    });
}

bool PingServer::start(const QHostAddress &address, quint16 port)
{
    return listen(address, port);
}
