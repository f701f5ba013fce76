/*
 * Builds an order from required members, throwing JsonTypeError at the first wrong one, and turns
 * its state number into display text.
 */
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
    // The result is dropped; the call makes an order without an integer type fail.
    integer(o, QStringLiteral("type"));
    return r;
}

QString Order::stateString() const
{
    switch (state) {
    case 1:
        return QStringLiteral("支付中");
    case 2:
        return QStringLiteral("已支付");
    case 3:
        return QStringLiteral("已取消");
    case 4:
        return QStringLiteral("已退款");
    // fromJson accepts any integer state, so an unlisted one ends here.
    default:
        return QString();
    }
}
