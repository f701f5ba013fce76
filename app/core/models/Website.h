#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

// A web site shortcut and the nodes it is best reached through.
struct Website {
    QString name;
    QList<qint64> nodes;
    QString imageUri;
    QString uri;

    static Website fromJson(const QJsonValue &value);

    bool operator==(const Website &) const = default;
};
