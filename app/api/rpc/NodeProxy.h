#pragma once

#include "models/Node.h"
#include "models/NodeGroup.h"
#include "rpc/TiroModule.h"

#include <QJsonObject>

// The backend's "nodes" module (version "v2").
class NodeProxy : public TiroModule {
public:
    explicit NodeProxy(QString module = QStringLiteral("nodes")) : TiroModule(std::move(module), QStringLiteral("v2")) {}
    static const NodeProxy &instance();

    QCoro::Task<QList<NodeGroup>> list(bool forceRefresh = false) const;
    // The node the backend suggests (group ""), or none.
    QCoro::Task<std::optional<Node>> recommended() const;
    // The connection profile: callers read "uri", "udp", "allowPing".
    QCoro::Task<QJsonObject> acquire(qint64 nodeId, qint64 inodeId) const;
};
