#pragma once

#include "http/CancelToken.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// The options of one API call. Params are sent form-encoded and signed;
// values are texts, integers or booleans.
struct JrpcOptions {
    bool auth = true;                       // carry "id"/"token" (and "udid" "0" when unknown)
    std::optional<QVariantMap> params;      // the form body; none: no body
    std::optional<bool> noCache;            // do not store the answer in the response cache
    std::optional<qint64> maxAgeMs;         // how long a stored answer may stand in (default 10 s)
    std::optional<bool> forceRefresh;       // never answer from the response cache
    std::shared_ptr<CancelToken> cancelToken;
    std::optional<int> recvTimeoutMs;
    std::optional<int> sendTimeoutMs;
    std::optional<QString> ver;             // API version segment; none: the module's
};

// The options of a call whose answer never goes into the response cache.
inline JrpcOptions noCache(std::optional<QVariantMap> params = std::nullopt)
{
    JrpcOptions o;
    o.params = std::move(params);
    o.noCache = true;
    return o;
}
