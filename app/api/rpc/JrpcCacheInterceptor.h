#pragma once

#include "http/HttpClient.h"
#include "rpc/JrpcCacheItem.h"

#include <QHash>
#include <QString>

// The response cache of one API client. The key is the request's address and
// body without the per-call "nonce" and "sign", so repeated calls share it.
// Request options (HttpRequest::extra): "forceRefresh", "noCache", "maxAge"
// and "maxStale" in milliseconds.
class JrpcCacheInterceptor : public Interceptor {
public:
    static constexpr qint64 kDefaultMaxAgeMs = 10 * 1000;
    static constexpr qint64 kDefaultMaxStaleMs = 600 * 1000;

    std::optional<HttpResponse> onRequest(HttpRequest &request) override;
    void onResponse(const HttpResponse &response) override;
    std::optional<HttpResponse> onError(const TransportError &error, const HttpRequest &request) override;

    static QString _makeKey(const HttpRequest &request);

    QHash<QString, JrpcCacheItem> items;
};
