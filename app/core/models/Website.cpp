/*
 * Reads one web site entry from JSON. An element of nodes that is not a whole number throws an
 * error naming its index, such as nodes[2], so a partly filled record is not returned.
 */
#include "models/Website.h"

#include "models/JsonRead.h"

Website Website::fromJson(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    Website w;
    // The id is read but not kept in the record.
    integer(o, QStringLiteral("id"));
    w.name = text(o, QStringLiteral("name"));
    const QJsonArray nodes = array(o, QStringLiteral("nodes"));
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (!isWholeNumber(nodes.at(i)))
            throw JsonTypeError(QStringLiteral("nodes[%1]").arg(i), QStringLiteral("an integer"));
        w.nodes.append(nodes.at(i).toInteger());
    }
    w.imageUri = text(o, QStringLiteral("imageUri"));
    w.uri = text(o, QStringLiteral("uri"));
    return w;
}
