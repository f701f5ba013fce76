/*
 * Builds a node through the throwing JsonRead readers. address, port, new and planType fall back
 * to empty or 0 when absent or null.
 */
#include "models/Node.h"

#include "models/JsonRead.h"

Node Node::fromJson(const QJsonValue &value, const QString &group)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    Node n;
    n.id = integer(o, QStringLiteral("id"));
    n.type = integer(o, QStringLiteral("type"));
    n.name = text(o, QStringLiteral("name"));
    // Comes from the caller, not from the object; NodeGroup::fromJson passes its own name.
    n.group = group;
    n.region = text(o, QStringLiteral("region"));
    n.nodeId = integer(o, QStringLiteral("nodeId"));
    n.address = textOr(o, QStringLiteral("address"), QString());
    n.port = integerOr(o, QStringLiteral("port"), 0);
    n.features = text(o, QStringLiteral("features"));
    // Keeps a missing icon apart from an empty text.
    n.iconUri = optionalText(o, QStringLiteral("iconUri"));
    n.newFlag = integerOr(o, QStringLiteral("new"), 0);
    n.planType = integerOr(o, QStringLiteral("planType"), 0);
    return n;
}
