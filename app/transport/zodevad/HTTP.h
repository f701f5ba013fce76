#pragma once

#include "http/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QTcpSocket;

// The loopback relay: GET http://127.0.0.1:<port>/proxy?key=<key>&uri=<address>
// fetches the address through the transport's secure connections and streams
// the answer back. Image views use it so that pictures travel the same
// resolved and fronted paths as the API. Any web page can reach a loopback
// port, so the relay serves only the application: a random key per run in
// every wrapped address, its own Host only, no cross-site requests, image
// answers only and a short list of response headers. Only http and https
// addresses are fetched.
class HTTP : public QObject {
    Q_OBJECT
public:
    static HTTP &instance();
    HTTP();
    ~HTTP() override;

    // none: any free port. A change restarts a running server.
    void setPort(std::optional<quint16> port);
    std::optional<quint16> port() const { return m_port; }
    // The port actually listened on, 0 when stopped.
    quint16 serverPort() const;

    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    QCoro::Task<void> restart();
    // The relay address for the given one, or none when the relay cannot run.
    QCoro::Task<std::optional<QString>> wrap(QString address);

    struct Limits {
        int headTimeoutMs = 10000;     // from accept to a complete request head
        int maxClients = 256;          // connections at once; more are closed at once
        qsizetype maxBody = 64 * 1024; // bytes a client may send after its head
        qsizetype maxQueued = 8 * 1024 * 1024; // unsent answer bytes before the fetch is dropped
    };
    void setLimits(const Limits &limits) { m_limits = limits; }
    int clientCount() const { return m_clients; }

private:
    void onConnection();
    void handle(QTcpSocket *socket, QByteArray head);
    QCoro::Task<void> relay(QPointer<QTcpSocket> socket, QString target);

    std::unique_ptr<QTcpServer> m_server;
    std::optional<quint16> m_port;
    HttpClient m_client;
    QByteArray m_key;
    Limits m_limits;
    int m_clients = 0;
};
