#include "models/Order.h"

#include "models/JsonRead.h"

Order Order::fromJson(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    Order r;
    r.id = integer(o, QStringLiteral("id"));
    r.paymentChannel = text(o, QStringLiteral("paymentChannel"));
    r.name = text(o, QStringLiteral("name"));
    r.amount = integer(o, QStringLiteral("amount"));
    r.createdAt = dateTime(o, QStringLiteral("createdAt"));
    r.state = integer(o, QStringLiteral("state"));
    integer(o, QStringLiteral("type"));
    return r;
}
