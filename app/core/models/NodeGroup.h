#pragma once

#include "models/Node.h"

#include <QList>

// A named group of nodes; each node carries the group's name.
struct NodeGroup {
    QString name;
    QList<Node> items;

    static NodeGroup fromJson(const QJsonValue &value);

    bool operator==(const NodeGroup &) const = default;
};
