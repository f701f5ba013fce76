#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <QCoro/QCoroTask>

#include <memory>

// The local mixed-protocol listener: per client connection SOCKS5, plain HTTP
// or HTTP CONNECT, all forwarded through the upstream SOCKS5 port. It listens
// on loopback only: an unauthenticated proxy must not be open to the network.
class ProxyServer : public QObject {
    Q_OBJECT
public:
    ProxyServer(quint16 port, QHostAddress upstreamAddress, quint16 upstreamPort,
                QHostAddress bindAddress = QHostAddress(QHostAddress::LocalHost), QObject *parent = nullptr);
    ~ProxyServer() override;

    // Binds and listens; throws std::runtime_error when the port cannot be bound.
    QCoro::Task<void> start();
    // Stops accepting; connections already accepted go on.
    void stop();

    // The bound port, 0 when not listening.
    quint16 port() const;

    struct Limits {
        int handshakeTimeoutMs = 30000;   // from accept until bytes flow to the upstream
        int idleTimeoutMs = 600000;       // nothing sent either way
        int maxClients = 4096;            // connections at once; more are closed at once
    };
    // For the connections accepted from now on.
    void setLimits(const Limits &limits) { m_limits = limits; }
    int clientCount() const { return m_clients; }
    QHostAddress upstreamAddress() const { return m_upstreamAddress; }
    quint16 upstreamPort() const { return m_upstreamPort; }

private:
    class Listener;
    void accept(qintptr descriptor);

    QHostAddress m_bindAddress;
    quint16 m_port;
    QHostAddress m_upstreamAddress;
    quint16 m_upstreamPort;
    std::unique_ptr<Listener> m_listener;
    Limits m_limits;
    int m_clients = 0;
};
