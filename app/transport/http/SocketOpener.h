#pragma once

#include "http/CancelToken.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// Opens a TCP connection (directly or through an HTTP proxy's CONNECT) and,
// for TLS, runs the handshake with a chosen server name and ALPN list. The
// whole of it is bounded by the connect timeout. Failures are TransportErrors.
struct SocketParams {
    QString host;                 // address or name to connect to
    quint16 port = 0;
    bool tls = false;
    QString serverName;           // TLS server name and name to verify
    QList<QByteArray> alpn;
    int connectTimeoutMs = 0;     // 0: none
    QString proxy;                // "host:port" of an HTTP proxy, or empty
    QString proxyTarget;          // "host:port" asked for with CONNECT
    // Asked when the certificate fails normal validation; true accepts it.
    std::function<bool(const QSslCertificate &)> acceptBadCertificate;
    std::shared_ptr<CancelToken> cancelToken;
};

struct OpenedSocket {
    std::unique_ptr<QSslSocket> socket;
    QByteArray alpn;   // the protocol the server chose, empty when none
};

QCoro::Task<OpenedSocket> openSocket(SocketParams params);

// The TLS configuration every connection of the transport starts from: the
// system's trusted CAs plus the configured extra CA file, if any.
QSslConfiguration transportSslConfiguration();
