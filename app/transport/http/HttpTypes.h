#pragma once

#include "http/CancelToken.h"
#include "http/TransportError.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

using HttpHeaders = TransportError::Headers;

// First value of a header, compared without regard to case; empty when absent.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name);
void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);

// How a response body reaches the caller: collected into HttpResponse::body,
// or handed over chunk by chunk as it arrives (nothing is buffered).
enum class ResponseType { Bytes, Stream };

// One request as a transport sees it: absolute address, timeouts already
// resolved (0 = none).
struct HttpRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    int connectTimeoutMs = 0;
    int receiveTimeoutMs = 0;
    int sendTimeoutMs = 0;
    std::shared_ptr<CancelToken> cancelToken;
    // Caller's options for interceptors (for example a response cache).
    QVariantMap extra;
    // "host:port" of an HTTP proxy; https goes through CONNECT.
    QString proxy;
    ResponseType responseType = ResponseType::Bytes;

    QString host() const { return url.host(); }
    int port() const { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }
    bool isHttps() const { return url.scheme() == QLatin1String("https"); }
};

struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;   // empty for streamed responses
    HttpRequest request;

    QByteArray header(const QByteArray &name) const { return headerValue(headers, name); }
    // The body parsed as JSON; throws std::runtime_error when it is not JSON.
    QJsonValue json() const;
};

// Where a transport delivers a response: head once, then the body in chunks.
struct ResponseSink {
    std::function<void(int status, const HttpHeaders &headers)> head;
    std::function<void(const QByteArray &chunk)> data;
};
