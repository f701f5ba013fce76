#pragma once

#include "ApiCall.h"
#include "Database.h"
#include "InstallerFiles.h"
#include "ServerSettings.h"

#include <QAbstractHttpServer>
#include <QMap>

// The devserver's HTTP/1.1 side (nghttpx terminates TLS and HTTP/2 in front):
//   POST /api/<version>/<module>/<method>   signed backend calls
//   GET  /api/status                         reachability probe
//   GET  /dns-query, /resolve                DoH JSON answers
//   GET  /pay/<outTradeNo>, POST to pay it   payment pages
//   GET  /__down?bytes=N                     download for the network test
//   GET  /static/<name>                      pictures (icons, banners)
//   GET  /installers/[held/]<name>[.sig]     signed development installers
//   GET  /                                   a plain home page (the public site stand-in)
//   /__dev/...                               development helpers (mailbox, switch, ...)
class DevServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    DevServer(Database &db, ServerSettings settings, QObject *parent = nullptr);

    const ServerSettings &settings() const { return m_settings; }
    void setSettings(ServerSettings settings) { m_settings = std::move(settings); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void handleApi(const QHttpServerRequest &request, QHttpServerResponder &responder, const QStringList &segments);
    void handleDoh(const QHttpServerRequest &request, QHttpServerResponder &responder);
    void handlePayment(const QHttpServerRequest &request, QHttpServerResponder &responder, const QString &outTradeNo);
    void handleDev(const QHttpServerRequest &request, QHttpServerResponder &responder, const QString &name);
    Caller callerOf(const QMap<QString, QString> &query);

    Database &m_db;
    ServerSettings m_settings;
    QMap<QString, ApiMethod> m_methods; // "v1/users/login" -> method
    InstallerFiles m_installers;
};
