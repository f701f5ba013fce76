/*
 * Brings a socket through up to three phases, TCP connect, proxy CONNECT and TLS handshake, and
 * hands it over ready for use. Each phase waits on its own completion, while the deadline,
 * cancellation and socket errors fail whichever one is current. The TLS settings are built once
 * and copied for each connection.
 */
#include "http/SocketOpener.h"

#include "http/Completion.h"
#include "http/ConnectReply.h"
#include "http/TransportError.h"
#include "util/Endpoints.h"

#include <QNetworkProxy>
#include <QTimer>

namespace {

TransportError socketError(QAbstractSocket *socket)
{
    const auto error = socket->error();
    using E = QAbstractSocket::SocketError;
    // TLS errors are picked out first so callers can tell them from an unreachable host; whatever
    // is not a timeout either counts as a connection failure.
    if (error == E::SslHandshakeFailedError || error == E::SslInternalError || error == E::SslInvalidUserDataError)
        return TransportError(TransportError::Kind::TlsFailure, socket->errorString());
    if (error == E::SocketTimeoutError)
        return TransportError(TransportError::Kind::ConnectTimeout, socket->errorString());
    return TransportError(TransportError::Kind::ConnectionFailure, socket->errorString());
}

QPair<QString, quint16> splitHostPort(const QString &text)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = text.left(colon);
    // IPv6 brackets are dropped for connectToHost. Splitting at the last colon turns "[::1]:8080"
    // into "::1" and 8080.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return {host, quint16(text.mid(colon + 1).toUInt())};
}

} // namespace

QSslConfiguration transportSslConfiguration()
{
    // Built on the first call and kept for the life of the process, so a later change of the extra
    // CA file has no effect. Callers get a copy and can set their own ALPN list on it.
    static const QSslConfiguration config = [] {
        auto c = QSslConfiguration::defaultConfiguration();
        const QString extra = Endpoints::current().extraCaFile;
        if (!extra.isEmpty()) {
            const auto certs = QSslCertificate::fromPath(extra, QSsl::Pem);
            if (certs.isEmpty())
                qWarning("extra CA file %s holds no certificate", qPrintable(extra));
            c.addCaCertificates(certs);
        }
        c.setPeerVerifyMode(QSslSocket::VerifyPeer);
        return c;
    }();
    return config;
}

QCoro::Task<OpenedSocket> openSocket(SocketParams params)
{
    auto socket = std::make_unique<QSslSocket>();
    auto config = transportSslConfiguration();
    config.setAllowedNextProtocols(params.alpn);
    socket->setSslConfiguration(config);
    // Keeps Qt from applying an application-wide proxy; the CONNECT below is written by hand.
    socket->setProxy(QNetworkProxy::NoProxy);

    // Everything below runs under one deadline, and ends early on cancel.
    Completion<void> step;
    // Receiver of the connections below, whose lambdas refer to locals of this frame. Its
    // destruction cuts them, so a cancel token that outlives the call cannot reach a dead frame.
    QObject context;
    QTimer deadline;
    if (params.connectTimeoutMs > 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &context, [&] {

            step.fail(TransportError(TransportError::Kind::ConnectTimeout,
                                     QStringLiteral("connecting to %1:%2 timed out after %3 ms")
                                         .arg(params.host).arg(params.port).arg(params.connectTimeoutMs)));
        });
        deadline.start(params.connectTimeoutMs);
    }
    if (params.cancelToken) {
        // A connection sees only later signals, so a token cancelled earlier has to be checked by
        // hand.
        if (params.cancelToken->isCancelled())
            throw TransportError::cancelled(params.cancelToken->reason());
        QObject::connect(params.cancelToken.get(), &CancelToken::cancelled, &context,
                         [&](const QString &reason) { step.fail(TransportError::cancelled(reason)); });
    }
    QSslSocket *raw = socket.get();
    QObject::connect(raw, &QAbstractSocket::errorOccurred, &context, [&, raw](QAbstractSocket::SocketError) {
        step.fail(socketError(raw));
    });

    auto waitFor = [&](auto signal) -> Completion<void> {
        Completion<void> next;
        // The failure handlers hold step by reference, so this assignment points them at the phase
        // now starting. Call waitFor before starting the operation, or its signal could be missed.
        step = next;
        QObject::connect(raw, signal, &context, [next]() mutable { next.resolve(); });
        return next;
    };

    try {
        // TCP
        {
            auto connected = waitFor(&QAbstractSocket::connected);
            if (params.proxy.isEmpty()) {
                socket->connectToHost(params.host, params.port);
            } else {
                const auto [proxyHost, proxyPort] = splitHostPort(params.proxy);
                socket->connectToHost(proxyHost, proxyPort);
            }
            co_await connected;
        }
        // Sends small writes at once instead of holding them back to be merged; set after
        // connecting, when the underlying socket exists.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

        // CONNECT through the proxy
        if (!params.proxy.isEmpty()) {
            const QByteArray target = params.proxyTarget.toUtf8();
            socket->write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n");
            QByteArray reply;
            while (!reply.contains("\r\n\r\n")) {
                auto readable = waitFor(&QIODevice::readyRead);
                // Bytes already buffered may bring no further readyRead, so waiting is right only
                // when there are none.
                if (socket->bytesAvailable() == 0)
                    co_await readable;
                // Read only up to the end of the proxy's answer: what follows belongs to the tunnel.
                while (socket->bytesAvailable() > 0 && !reply.contains("\r\n\r\n")) {
                    reply.append(socket->read(1));
                    // Caps the answer at 16384 bytes, so a proxy that never sends the blank line
                    // cannot grow the buffer without end.
                    if (reply.size() > 16 * 1024)
                        throw TransportError(TransportError::Kind::ProtocolFailure, QStringLiteral("proxy answer too long"));
                }
            }
            const ConnectReply answer = ConnectReply::parse(reply);
            if (!answer.granted)
                throw TransportError(TransportError::Kind::ConnectionFailure,
                                     QStringLiteral("proxy refused the tunnel: %1").arg(QString::fromLatin1(answer.statusLine)));
        }

        // TLS
        if (params.tls) {
            // Without ignoreSslErrors, called from inside this handler, Qt ends the handshake with
            // an error that socketError reports as a TlsFailure. Accepting the certificate waives
            // all errors of this handshake.
            QObject::connect(raw, &QSslSocket::sslErrors, &context, [&, raw](const QList<QSslError> &) {
                if (params.acceptBadCertificate && params.acceptBadCertificate(raw->peerCertificate()))
                    raw->ignoreSslErrors();
            });
            auto encrypted = waitFor(&QSslSocket::encrypted);
            // Through a proxy the socket's own peer name is the proxy's, so the name to verify
            // must be set before the handshake starts.
            socket->setPeerVerifyName(params.serverName);
            socket->startClientEncryption();
            co_await encrypted;
        }
    } catch (const TransportError &) {
        // Drops the connection at once, without waiting for pending writes.
        socket->abort();
        throw;
    }

    OpenedSocket opened;
    if (params.tls)
        opened.alpn = socket->sslConfiguration().nextNegotiatedProtocol();
    // The socket outlives this frame, so handlers that refer to its locals are cut before the
    // handover.
    QObject::disconnect(raw, nullptr, &context, nullptr);
    opened.socket = std::move(socket);
    co_return opened;
}
