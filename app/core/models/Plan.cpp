/*
 * Builds a plan through the throwing JsonRead readers; label may be absent or null, and then stays
 * none.
 */
#include "models/Plan.h"

#include "models/JsonRead.h"

Plan Plan::fromJson(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    Plan p;
    p.id = integer(o, QStringLiteral("id"));
    p.type = integer(o, QStringLiteral("type"));
    p.name = text(o, QStringLiteral("name"));
    p.dataQuota = integer(o, QStringLiteral("dataQuota"));
    p.maxDevices = integer(o, QStringLiteral("maxDevices"));
    p.validity = integer(o, QStringLiteral("validity"));
    p.price = integer(o, QStringLiteral("price"));
    p.label = optionalText(o, QStringLiteral("label"));
    // Checked, not kept: the screens show the price alone.
    integer(o, QStringLiteral("listPrice"));
    // Also dropped. Unlike listPrice it may be absent or null, but a present value that is not a
    // boolean throws.
    booleanOr(o, QStringLiteral("recommended"), false);
    return p;
}
