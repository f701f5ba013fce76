/*
 * Reads a banner with Qt's own conversions, so a non-object value or a mistyped member gives
 * defaults, not an error.
 */
#include "models/ConnectBanner.h"

#include <QJsonObject>

ConnectBanner ConnectBanner::fromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    ConnectBanner banner;
    banner.id = o.value(QStringLiteral("id")).toInteger();
    banner.imageUri = o.value(QStringLiteral("imageUri")).toString();
    banner.uri = o.value(QStringLiteral("uri")).toString();
    return banner;
}
