/*
 * Turns requests for the program's general data into backend calls and converts the answers into
 * objects, lists or models through JsonRead. The methods differ mainly in the cache options they
 * pass to call(). Payment channel names are also filtered before they are returned.
 */
#include "rpc/SystemProxy.h"

#include "models/JsonRead.h"
#include "runtime/ServiceRegistry.h"

const SystemProxy &SystemProxy::instance()
{
    return ServiceRegistry::instance().ensure<SystemProxy>();
}

QCoro::Task<QJsonObject> SystemProxy::config() const
{
    JrpcOptions o;
    // The limit is in milliseconds: 60 * 1000 is one minute.
    o.maxAgeMs = 60 * 1000;
    co_return JsonRead::object(co_await call(QStringLiteral("config"), o));
}

QCoro::Task<QJsonObject> SystemProxy::support() const
{
    JrpcOptions o;
    o.maxAgeMs = 60 * 1000;
    co_return JsonRead::object(co_await call(QStringLiteral("support"), o));
}

QCoro::Task<QJsonArray> SystemProxy::ads() const
{
    JrpcOptions o;
    o.params = QVariantMap();
    o.forceRefresh = true;
    co_return JsonRead::list(co_await call(QStringLiteral("ads"), o));
}

QCoro::Task<QList<Website>> SystemProxy::websites() const
{
    JrpcOptions o;
    o.params = QVariantMap();
    o.forceRefresh = false;
    const QJsonValue result = co_await call(QStringLiteral("websites"), o);
    co_return JsonRead::mapList(result, Website::fromJson);
}

QCoro::Task<QList<HelpInfo>> SystemProxy::helps() const
{
    const QJsonValue result = co_await call(QStringLiteral("helps"));
    co_return JsonRead::mapList(result, HelpInfo::fromJson);
}

QCoro::Task<QJsonArray> SystemProxy::versions() const
{
    co_return JsonRead::list(co_await call(QStringLiteral("versions")));
}

QCoro::Task<std::optional<QJsonObject>> SystemProxy::checkVersion(bool source) const
{
    JrpcOptions o;
    o.params = QVariantMap{{QStringLiteral("source"), source}};
    o.noCache = true;
    const QJsonValue result = co_await call(QStringLiteral("check_version"), o);
    // Null means that there is no newer version, so it must be sorted out before JsonRead::object,
    // which expects an object.
    if (result.isNull())
        co_return std::nullopt;
    co_return JsonRead::object(result);
}

QCoro::Task<QStringList> SystemProxy::paymentChannels(bool forceRefresh) const
{
    JrpcOptions o;
    o.params = QVariantMap();
    o.forceRefresh = forceRefresh;
    co_return _filterChannels(co_await call(QStringLiteral("payment_channels"), o));
}

QStringList SystemProxy::_filterChannels(const QJsonValue &result)
{
    QStringList channels;
    // Keeps the backend's order and the first of each repeated name. For example, wechatpay, card,
    // alipay, wechatpay becomes wechatpay, alipay. An item that is not a string reads as an empty
    // name and drops out.
    for (const QJsonValue &item : JsonRead::list(result)) {
        const QString name = item.toString();
        if ((name == QLatin1String("alipay") || name == QLatin1String("wechatpay")) && !channels.contains(name))
            channels.append(name);
    }
    return channels;
}
