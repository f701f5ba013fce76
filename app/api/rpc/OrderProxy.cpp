/*
 * Lists, creates and repays orders and asks for their payment state. Only list can be answered
 * from the cache; the other methods build their options with noCache, so their answers are never
 * stored.
 */
#include "rpc/OrderProxy.h"

#include "models/JsonRead.h"
#include "runtime/ServiceRegistry.h"

const OrderProxy &OrderProxy::instance()
{
    return ServiceRegistry::instance().ensure<OrderProxy>();
}

QCoro::Task<QList<Order>> OrderProxy::list(bool forceRefresh) const
{
    JrpcOptions o;
    // The module itself sets no version, so the other methods go to "v1"; this overrides it for
    // one call.
    o.ver = QStringLiteral("v2");
    o.forceRefresh = forceRefresh;
    const QJsonValue result = co_await call(QStringLiteral("list"), o);
    co_return JsonRead::mapList(result, Order::fromJson);
}

QCoro::Task<QJsonObject> OrderProxy::create(qint64 planId, qint64 userCouponId, QString paymentChannel) const
{
    const QVariantMap params{{QStringLiteral("plan_id"), planId},
                             {QStringLiteral("user_coupon_id"), userCouponId},
                             {QStringLiteral("payment_channel"), paymentChannel}};
    // Two purchases of the same plan have the same cache key, since nonce and sign are left out of
    // it. A stored answer would hand back the first order instead of creating a second.
    co_return JsonRead::object(co_await call(QStringLiteral("create"), noCache(params)));
}

QCoro::Task<QJsonObject> OrderProxy::createUpgrade(qint64 type, qint64 upgradeType, qint64 amount, QString paymentChannel) const
{
    const QVariantMap params{{QStringLiteral("type"), type},
                             {QStringLiteral("upgrade_type"), upgradeType},
                             {QStringLiteral("amount"), amount},
                             {QStringLiteral("payment_channel"), paymentChannel}};
    co_return JsonRead::object(co_await call(QStringLiteral("create_upgrade"), noCache(params)));
}

QCoro::Task<QJsonObject> OrderProxy::repay(qint64 orderId) const
{
    const QVariantMap params{{QStringLiteral("order_id"), orderId}};
    co_return JsonRead::object(co_await call(QStringLiteral("repay"), noCache(params)));
}

QCoro::Task<qint64> OrderProxy::query(QString outTradeNo, bool force) const
{
    // The flag travels as the text "true" or "false", and the trade number is masked in the log.
    const QVariantMap params{{QStringLiteral("out_trade_no"), outTradeNo}, {QStringLiteral("force"), force}};
    const QJsonValue result = co_await call(
        QStringLiteral("query"), noCache(params));
    // An answer that is not an object counts as an unknown state and not as an error, so a caller
    // can simply ask again.
    if (!result.isObject())
        co_return -1;
    co_return JsonRead::integerOr(result.toObject(), QStringLiteral("state"), -1);
}
