#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// A plan on sale. Prices in hundredths of the currency unit.
struct Plan {
    qint64 id = 0;
    qint64 type = 0;
    QString name;
    qint64 dataQuota = 0;
    qint64 maxDevices = 0;
    qint64 validity = 0;
    qint64 price = 0;
    std::optional<QString> label;

    static Plan fromJson(const QJsonValue &value);

    bool operator==(const Plan &) const = default;
};
