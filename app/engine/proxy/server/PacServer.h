#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class QTcpServer;
class QTcpSocket;

// Serves the proxy auto-configuration file "/gfwlist.pac": the shipped
// template with the SOCKS port and the user's own direct and proxy rules put
// in. The rule files are read at every start (UserRules); each rule enters
// the script as a JavaScript string literal, never as script text of its
// own. Listens on loopback only, and answers only requests addressed to the
// loopback by name or number: a web page behind a rebound DNS name must not
// read the user's rules.
class PacServer : public QObject {
    Q_OBJECT
public:
    PacServer(quint16 port, quint16 socksPort, QHostAddress bindAddress = QHostAddress(QHostAddress::LocalHost),
              QObject *parent = nullptr);
    ~PacServer() override;

    // Reads the rule files, then binds; throws std::runtime_error when binding fails.
    QCoro::Task<void> start();
    void stop();

    quint16 port() const;
    QString pacUrl() const;
    quint16 socksPort() const { return m_socksPort; }
    QStringList directRules() const { return m_directRules; }
    QStringList proxyRules() const { return m_proxyRules; }

    // The template with "${PORT}" replaced everywhere and the first ["ddddd"]
    // and ["ppppp"] replaced by the rule arrays.
    static QString render(QString pacTemplate, quint16 socksPort, const QStringList &directRules,
                          const QStringList &proxyRules);
    // A JavaScript string literal holding the text; ASCII only, so no quote,
    // backslash, line break or other character can end it early.
    static QString scriptString(const QString &text);

    static constexpr const char *kPacPath = "/gfwlist.pac";

    struct Limits {
        int requestTimeoutMs = 10000;   // from accept to the answer
        int maxClients = 64;            // connections at once; more are closed at once
    };
    void setLimits(const Limits &limits) { m_limits = limits; }
    int clientCount() const { return m_clients; }

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &requestHead);

    QHostAddress m_bindAddress;
    quint16 m_port;
    quint16 m_socksPort;
    QStringList m_directRules;
    QStringList m_proxyRules;
    std::unique_ptr<QTcpServer> m_server;
    Limits m_limits;
    int m_clients = 0;
};
