/*
 * Fetches coupon lists through the module's call and builds Coupon records from the JSON, leaving
 * the cache choice to the caller in list and skipping stored answers in check.
 */
#include "rpc/CouponProxy.h"

#include "models/JsonRead.h"
#include "runtime/ServiceRegistry.h"

const CouponProxy &CouponProxy::instance()
{
    return ServiceRegistry::instance().ensure<CouponProxy>();
}

QCoro::Task<QList<Coupon>> CouponProxy::list(bool forceRefresh, int unfilter) const
{
    JrpcOptions o;
    o.params = QVariantMap{{QStringLiteral("unfilter"), unfilter}};
    o.forceRefresh = forceRefresh;
    const QJsonValue result = co_await call(QStringLiteral("list"), o);
    co_return JsonRead::mapList(result, Coupon::fromJson);
}

QCoro::Task<CouponProxy::Check> CouponProxy::check(qint64 latestId) const
{
    JrpcOptions o;
    o.params = QVariantMap{{QStringLiteral("coupon_id"), latestId}};
    // An answer stored moments ago could hide a newer coupon, so the cache is not asked first; the
    // fresh answer is still stored.
    o.forceRefresh = true;
    const QJsonObject result = JsonRead::object(co_await call(QStringLiteral("check"), o));
    Check found;
    try {
        found.coupons = JsonRead::mapList(JsonRead::array(result, QStringLiteral("coupons")), Coupon::fromJson);
    } catch (const JsonTypeError &error) {
        // An error already naming "coupons" goes on as it is; one naming another member goes
        // through within("coupons") first.
        throw error.member() == QLatin1String("coupons") ? error : error.within(QStringLiteral("coupons"));
    }
    found.latestId = JsonRead::integer(result, QStringLiteral("id"));
    co_return found;
}
