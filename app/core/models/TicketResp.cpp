/*
 * Reads one message from required members; id must be an integer too, although its value is not
 * kept.
 */
#include "models/TicketResp.h"

#include "models/JsonRead.h"

TicketResp TicketResp::fromJson(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    TicketResp r;
    integer(o, QStringLiteral("id"));
    r.type = integer(o, QStringLiteral("type"));
    r.content = text(o, QStringLiteral("content"));
    r.createdAt = text(o, QStringLiteral("createdAt"));
    return r;
}
