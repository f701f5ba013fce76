#pragma once

#include "rpc/JrpcModule.h"

// The application's signed envelope: client identity and session in the
// query, a fresh nonce and an MD5 signature over params and query.
class TiroModule : public JrpcModule {
public:
    using JrpcModule::JrpcModule;

    // "version", "version_code", "os", "os_version", "manufacturer", "model",
    // "channel", "channel_type", ["udid"], ["id", "token"], "nonce", "sign".
    QueryParams queryParams(bool auth, const std::optional<QVariantMap> &params) const override;

    // The text that is hashed: params then query (the query wins), keys in
    // code-unit order, empty values left out, "k=v" joined by "&", then the salt.
    static QString _signText(const std::optional<QVariantMap> &params, const QueryParams &query);
    static QString _sign(const std::optional<QVariantMap> &params, const QueryParams &query);
    // First and last four hex characters of the MD5 of the build's salt text.
    static QString salt();
    // 8 hex characters of the MD5 of a random number's shortest decimal text.
    static QString nonce();
};
