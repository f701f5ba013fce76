/*
 * Asks for node groups, a suggested node and connection profiles; only the group list may be
 * stored in the cache, the other two are fetched anew each time.
 */
#include "rpc/NodeProxy.h"

#include "models/JsonRead.h"
#include "runtime/ServiceRegistry.h"

const NodeProxy &NodeProxy::instance()
{
    return ServiceRegistry::instance().ensure<NodeProxy>();
}

QCoro::Task<QList<NodeGroup>> NodeProxy::list(bool forceRefresh) const
{
    JrpcOptions o;
    o.forceRefresh = forceRefresh;
    const QJsonValue result = co_await call(QStringLiteral("list"), o);
    co_return JsonRead::mapList(result, NodeGroup::fromJson);
}

QCoro::Task<std::optional<Node>> NodeProxy::recommended() const
{
    JrpcOptions o;
    o.noCache = true;
    const QJsonValue result = co_await call(QStringLiteral("recommended"), o);
    // An empty object counts as no suggestion, just like null or any other type, so Node::fromJson
    // never sees an answer without members.
    if (!result.isObject() || result.toObject().isEmpty())
        co_return std::nullopt;
    co_return Node::fromJson(result, QString());
}

QCoro::Task<QJsonObject> NodeProxy::acquire(qint64 nodeId, qint64 inodeId) const
{
    JrpcOptions o;
    o.params = QVariantMap{{QStringLiteral("node_id"), nodeId}, {QStringLiteral("inode_id"), inodeId}};
    o.noCache = true;
    co_return JsonRead::object(co_await call(QStringLiteral("acquire"), o));
}
