/*
 * Builds a device through the throwing JsonRead readers; current alone may be absent or null, and
 * an updatedAt that does not parse fails the whole device.
 */
#include "models/Device.h"

#include "models/JsonRead.h"

Device Device::fromJson(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    Device d;
    d.id = integer(o, QStringLiteral("id"));
    d.name = text(o, QStringLiteral("name"));
    d.platform = integer(o, QStringLiteral("platform"));
    d.current = booleanOr(o, QStringLiteral("current"), false);
    d.updatedAt = dateTime(o, QStringLiteral("updatedAt"));
    return d;
}
