#pragma once

#include <QTcpServer>

// The latency endpoint of the nodes: answers "ping" with "pong" and closes.
class PingServer : public QTcpServer {
    Q_OBJECT
public:
    explicit PingServer(QObject *parent = nullptr);
    bool start(const QHostAddress &address, quint16 port);
};
