#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// A server the user can connect through, as the backend lists it.
struct Node {
    qint64 id = 0;
    qint64 type = 0;
    QString name;
    QString group;       // the group it was listed in; "" for a recommended node
    QString region;
    qint64 nodeId = 0;
    QString address;     // latency endpoint host; "" when the node has none
    qint64 port = 0;
    QString features;
    std::optional<QString> iconUri;
    qint64 newFlag = 0;
    qint64 planType = 0;

    // Throws JsonTypeError naming the member on a wrong shape.
    static Node fromJson(const QJsonValue &value, const QString &group = {});

    bool operator==(const Node &) const = default;
};
