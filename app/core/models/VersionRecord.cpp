/*
 * Turns one release entry from JSON into a record; createdAt and notes fall back to an empty
 * string, while name is read without a fallback.
 */
#include "models/VersionRecord.h"

#include "models/JsonRead.h"

VersionRecord VersionRecord::fromJson(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    return VersionRecord{text(o, QStringLiteral("name")), textOr(o, QStringLiteral("createdAt"), QString()),
                         textOr(o, QStringLiteral("notes"), QString())};
}
