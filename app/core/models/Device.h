#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

// A device signed in to the account.
struct Device {
    qint64 id = 0;
    QString name;
    qint64 platform = 0;
    bool current = false;   // the device running this program
    QDateTime updatedAt;

    static Device fromJson(const QJsonValue &value);

    bool operator==(const Device &) const = default;
};
