#pragma once

#include "http/Completion.h"
#include "http/HttpTypes.h"
#include "zodevad/Http2Connection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QSslSocket;

// Per-connection settings filled in by the manager's owner.
struct ClientSetting {
    std::optional<QUrl> secureUri;
};

// What getConnection hands out: a shared HTTP/2 connection, or (when the
// server did not choose h2) a socket of its own for one HTTP/1.1 exchange.
struct ConnectionLease {
    QPointer<Http2Connection> h2;
    std::unique_ptr<QSslSocket> http1;
};

// Opens the transport's own TLS connections: names resolved over DoH, the
// secure address's host as TLS server name with a pinned certificate, the
// fallback to the real host name, and one HTTP/2 connection per host:port
// shared by all requests, closed after it has been idle for a while.
class SecureConnectionManager : public QObject {
    Q_OBJECT
public:
    using SettingCallback = std::function<void(ClientSetting &)>;

    explicit SecureConnectionManager(SettingCallback onClientSetting, int idleTimeoutMs = 1000);
    ~SecureConnectionManager() override;

    QCoro::Task<ConnectionLease> getConnection(HttpRequest request);
    // The open HTTP/2 connection to the request's host, marked in use; null
    // when there is none and getConnection has to make or wait for one.
    Http2Connection *openConnection(const HttpRequest &request);
    void removeConnection(Http2Connection *connection);
    // Later getConnection calls fail; open connections close after their idle delay.
    void close();

    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    bool isClosed() const { return m_closed; }

    // One connection attempt, with the fallback to the real host name.
    QCoro::Task<std::unique_ptr<QSslSocket>> _createSocket(HttpRequest request, ClientSetting setting,
                                                           bool fallback = false);

private:
    struct ConnectionState {
        std::unique_ptr<Http2Connection> connection;
        bool isActive = false;
        QElapsedTimer latestIdle;     // since the connection last went idle
        QTimer idleTimer;
        int idleDelayMs = 0;          // the full idle delay used for re-arming
    };

    QCoro::Task<Http2Connection *> _connect(HttpRequest request, bool &http1Only, std::unique_ptr<QSslSocket> &http1Socket);
    static void markInUse(ConnectionState &state);
    void delayClose(ConnectionState *state, int delayMs);
    void onIdleTimer(ConnectionState *state);
    void dispose(const QString &key);

    SettingCallback m_onClientSetting;
    int m_idleTimeoutMs;
    QHash<QString, std::shared_ptr<ConnectionState>> m_connections;
    QHash<QString, Completion<Http2Connection *>> m_pending;
    QSet<QString> m_http1Hosts;   // answered without h2 before: go straight to HTTP/1.1
    QUrl m_lastUrl;               // the address openConnection last saw, and its key
    QString m_lastKey;
    bool m_closed = false;
};
