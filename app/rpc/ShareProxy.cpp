/*
 * Looks up an invite code by sending it as the single parameter of the "info" call and returning
 * the reply as a JSON object.
 */
#include "rpc/ShareProxy.h"

#include "models/JsonRead.h"

const ShareProxy &ShareProxy::instance()
{
    static const ShareProxy proxy;
    return proxy;
}

QCoro::Task<QJsonObject> ShareProxy::info(QString inviteCode) const
{
    JrpcOptions o;
    o.params = QVariantMap{{QStringLiteral("invite_code"), inviteCode}};
    co_return JsonRead::object(co_await call(QStringLiteral("info"), o));
}
