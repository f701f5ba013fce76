/*
 * Reads the name first, then builds each node with it; one bad node fails the whole group.
 */
#include "models/NodeGroup.h"

#include "models/JsonRead.h"

NodeGroup NodeGroup::fromJson(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    NodeGroup g;
    g.name = text(o, QStringLiteral("name"));
    const QString name = g.name;
    // A fault in the first node's port arrives as "[0].port" and leaves as "items[0].port".
    try {
        g.items = mapList(array(o, QStringLiteral("items")), [&name](const QJsonValue &v) { return Node::fromJson(v, name); });
    } catch (const JsonTypeError &error) {
        // "items" itself, or a member of one of its nodes.
        throw error.member() == QLatin1String("items") ? error : error.within(QStringLiteral("items"));
    }
    return g;
}
