#pragma once

// A web site on a loopback port that answers every request with one short
// page: where traffic through the proxy ends up.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace test {

class Website : public QTcpServer {
public:
    static constexpr char kBody[] = "reached through the node";
    Website()
    {
        listen(QHostAddress::LocalHost, 0);
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: ") + QByteArray::number(int(sizeof kBody) - 1)
                                  + "\r\nConnection: close\r\n\r\n" + kBody);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/page").arg(serverPort()); }
};

} // namespace test
