#pragma once

#include "http/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QTcpSocket;

// The loopback relay: GET http://127.0.0.1:<port>/proxy?uri=<address> fetches
// the address through the transport's secure connections and streams the
// answer back, status and headers included. Image views use it so that
// pictures travel the same resolved and fronted paths as the API. Only http
// and https addresses are fetched.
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

private:
    void onConnection();
    void handle(QTcpSocket *socket, QByteArray head);
    QCoro::Task<void> relay(QPointer<QTcpSocket> socket, QString target);

    std::unique_ptr<QTcpServer> m_server;
    std::optional<quint16> m_port;
    HttpClient m_client;
};
