/*
 * Looks up one invite code at the backend and returns the answer as a JSON object, through a proxy
 * held by the service registry.
 */
#include "rpc/ShareProxy.h"

#include "models/JsonRead.h"
#include "runtime/ServiceRegistry.h"

const ShareProxy &ShareProxy::instance()
{
    return ServiceRegistry::instance().ensure<ShareProxy>();
}

QCoro::Task<QJsonObject> ShareProxy::info(QString inviteCode) const
{
    JrpcOptions o;
    o.params = QVariantMap{{QStringLiteral("invite_code"), inviteCode}};
    co_return JsonRead::object(co_await call(QStringLiteral("info"), o));
}
