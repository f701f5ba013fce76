/*
 * Answers repeated requests from memory and covers for a backend that cannot be reached.
 * onResponse stores answers with status 200, onRequest serves them while fresh, and onError serves
 * them until the longer stale limit. With the defaults, an answer stored at 0 s replaces calls
 * until 10 s and then helps only after a failure, until 600 s. The three hooks share the items
 * table and must build their keys with _makeKey to find each other's entries.
 */
#include "rpc/JrpcCacheInterceptor.h"

#include <QUrlQuery>

QString JrpcCacheInterceptor::_makeKey(const HttpRequest &request)
{
    QUrl url = request.url;
    QUrlQuery query(url);
    // These two differ on each call, so leaving them in would make every key unique and no lookup
    // would ever match.
    query.removeAllQueryItems(QStringLiteral("nonce"));
    query.removeAllQueryItems(QStringLiteral("sign"));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded) + QString::fromUtf8(request.body);
}

std::optional<HttpResponse> JrpcCacheInterceptor::onRequest(HttpRequest &request)
{
    // Skips only this lookup: the new answer is stored, and onError may still give an old one.
    if (request.extra.value(QStringLiteral("forceRefresh")).toBool())
        return std::nullopt;
    const auto it = items.constFind(_makeKey(request));
    if (it == items.constEnd() || it->expired())
        return std::nullopt;
    HttpResponse answer = it->response;
    // The stored answer carries the request that first fetched it, so the current one takes its
    // place.
    answer.request = request;
    return answer;
}

void JrpcCacheInterceptor::onResponse(const HttpResponse &response)
{
    const QVariantMap &extra = response.request.extra;
    if (response.statusCode != 200 || extra.value(QStringLiteral("noCache")).toBool())
        return;
    // Items past their stale limit can never answer again.
    for (auto it = items.begin(); it != items.end();)
        it = it->staleExpired() ? items.erase(it) : std::next(it);
    const qint64 maxAge = extra.contains(QStringLiteral("maxAge")) ? extra.value(QStringLiteral("maxAge")).toLongLong() : kDefaultMaxAgeMs;
    const qint64 maxStale =
        extra.contains(QStringLiteral("maxStale")) ? extra.value(QStringLiteral("maxStale")).toLongLong() : kDefaultMaxStaleMs;
    items.insert(_makeKey(response.request), JrpcCacheItem(response, maxAge, maxStale));
}

std::optional<HttpResponse> JrpcCacheInterceptor::onError(const TransportError &error, const HttpRequest &request)
{
    // A status answer is the backend's word and a cancel is the caller's:
    // only an unreachable backend is covered by a stale answer.
    if (error.kind() == TransportError::Kind::BadResponse || error.kind() == TransportError::Kind::Cancelled)
        return std::nullopt;
    const auto it = items.constFind(_makeKey(request));
    if (it == items.constEnd() || it->staleExpired())
        return std::nullopt;
    HttpResponse answer = it->response;
    answer.request = request;
    return answer;
}
