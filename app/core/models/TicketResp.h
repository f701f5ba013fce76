#pragma once

#include <QJsonValue>
#include <QString>

// One message in a support ticket's conversation.
struct TicketResp {
    qint64 type = 0;
    QString content;
    QString createdAt;

    static TicketResp fromJson(const QJsonValue &value);

    bool operator==(const TicketResp &) const = default;
};
