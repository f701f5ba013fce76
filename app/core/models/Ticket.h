#pragma once

#include "models/TicketResp.h"

#include <QList>

// A support ticket; responses are filled only by the detail call.
struct Ticket {
    qint64 ticketId = 0;
    QString title;
    QString content;
    qint64 state = 0;
    QString createdAt;
    QString updatedAt;
    QList<TicketResp> responses;

    static Ticket fromJson(const QJsonValue &value);

    bool operator==(const Ticket &) const = default;
};
