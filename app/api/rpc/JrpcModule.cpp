#include "rpc/JrpcModule.h"

#include "rpc/Jrpc.h"

QCoro::Task<QJsonValue> JrpcModule::call(QString method, JrpcOptions options) const
{
    // Everything taken from this module is copied before the first suspension,
    // so a temporary module may go away while the call runs.
    QueryParams query = queryParams(options.auth, options.params);
    const QString ver = options.ver ? *options.ver : version.value_or(QStringLiteral("v1"));
    options.ver = ver;
    co_return co_await Jrpc::call(module, std::move(method), std::move(query), std::move(options));
}
