#pragma once

#include "http/HttpClient.h"
#include "rpc/JrpcOptions.h"

#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// One backend module ("users", "nodes", ...): calls its methods with the
// identity and signature query parameters its subclass builds.
class JrpcModule {
public:
    JrpcModule(QString module, std::optional<QString> version = std::nullopt)
        : module(std::move(module)), version(std::move(version)) {}
    virtual ~JrpcModule() = default;

    QString module;
    std::optional<QString> version;   // none: "v1"

    // The "result" member of the answer, of whatever JSON type (null when
    // absent). Throws JrpcError for backend failures and the transport's
    // TransportError unchanged when no answer arrived.
    QCoro::Task<QJsonValue> call(QString method, JrpcOptions options = {}) const;

    virtual QueryParams queryParams(bool auth, const std::optional<QVariantMap> &params) const = 0;
};
