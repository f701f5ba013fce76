#pragma once

#include <QJsonValue>
#include <QString>

// One banner of the connect screen's carousel.
struct ConnectBanner {
    qint64 id = 0;
    // The picture's address.
    QString imageUri;
    // Where a tap leads; empty for nowhere.
    QString uri;

    // Leniently: a banner is only shown, so a missing member is empty.
    static ConnectBanner fromJson(const QJsonValue &value);

    bool operator==(const ConnectBanner &) const = default;
};
