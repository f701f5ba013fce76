#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <string>

// The HTTP client's one failure type. Callers catch it by type and look at
// kind() to tell a timeout from a refused connection, a TLS failure or a
// non-2xx answer the caller asked to treat as an error (that one carries the
// whole response so the caller can read an error body).
class TransportError : public std::exception {
public:
    enum class Kind {
        ConnectTimeout,     // no connection within the connect timeout
        SendTimeout,        // the request body could not be sent in time
        ReceiveTimeout,     // no (more) response bytes within the receive timeout
        Cancelled,          // the caller cancelled; reason() holds its reason
        ConnectionFailure,  // refused, reset, unreachable, name not resolved
        TlsFailure,         // handshake or certificate check failed
        ProtocolFailure,    // malformed HTTP, HTTP/2 error, stream reset
        BadResponse,        // a response whose status the caller treats as an error
    };

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    TransportError(Kind kind, QString message)
        : m_kind(kind), m_message(std::move(message)), m_what(m_message.toStdString()) {}

    static TransportError cancelled(QString reason) {
        TransportError e(Kind::Cancelled,
                         reason.isEmpty() ? QStringLiteral("request cancelled")
                                          : QStringLiteral("request cancelled: %1").arg(reason));
        e.m_reason = std::move(reason);
        return e;
    }

    static TransportError badResponse(int status, Headers headers, QByteArray body) {
        TransportError e(Kind::BadResponse,
                         QStringLiteral("the server answered with status %1").arg(status));
        e.m_status = status;
        e.m_headers = std::move(headers);
        e.m_body = std::move(body);
        return e;
    }

    Kind kind() const noexcept { return m_kind; }
    const QString &message() const noexcept { return m_message; }
    // The caller's reason, for Kind::Cancelled.
    const QString &reason() const noexcept { return m_reason; }
    // The response, for Kind::BadResponse (status 0 otherwise).
    int statusCode() const noexcept { return m_status; }
    const Headers &headers() const noexcept { return m_headers; }
    const QByteArray &body() const noexcept { return m_body; }

    bool isTimeout() const noexcept {
        return m_kind == Kind::ConnectTimeout || m_kind == Kind::SendTimeout ||
               m_kind == Kind::ReceiveTimeout;
    }

    // First value of a response header, compared without regard to case.
    QByteArray header(const QByteArray &name) const {
        for (const auto &h : m_headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }

    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    QString m_message;
    std::string m_what;
    QString m_reason;
    int m_status = 0;
    Headers m_headers;
    QByteArray m_body;
};
