/*
 * Builds a coupon through the throwing JsonRead readers, so a missing or mistyped member fails it;
 * amount alone may be absent or null.
 */
#include "models/Coupon.h"

#include "models/JsonRead.h"

Coupon Coupon::fromJson(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    Coupon c;
    c.id = integer(o, QStringLiteral("id"));
    c.type = integer(o, QStringLiteral("type"));
    c.state = integer(o, QStringLiteral("state"));
    c.title = text(o, QStringLiteral("title"));
    c.discount = text(o, QStringLiteral("discount"));
    // "8" becomes "08"; an empty discount and "85" stay as they are.
    if (c.discount.size() == 1)
        c.discount.prepend(QLatin1Char('0'));
    c.updatedAt = text(o, QStringLiteral("updatedAt"));
    c.expiresAt = text(o, QStringLiteral("expiresAt"));
    c.amount = integerOr(o, QStringLiteral("amount"), 0);
    return c;
}
