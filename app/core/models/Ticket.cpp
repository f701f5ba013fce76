/*
 * Builds a ticket whose six members read here are all required. Both dates stay unparsed texts,
 * and responses is left empty.
 */
#include "models/Ticket.h"

#include "models/JsonRead.h"

Ticket Ticket::fromJson(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    Ticket t;
    t.ticketId = integer(o, QStringLiteral("ticketId"));
    t.title = text(o, QStringLiteral("title"));
    t.content = text(o, QStringLiteral("content"));
    t.state = integer(o, QStringLiteral("state"));
    t.createdAt = text(o, QStringLiteral("createdAt"));
    t.updatedAt = text(o, QStringLiteral("updatedAt"));
    return t;
}
