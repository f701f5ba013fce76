#pragma once

#include <QJsonValue>
#include <QString>

// A coupon the user holds. A one-character discount is stored with a leading
// "0" ("8" becomes "08"), as the screens show discounts with two digits.
struct Coupon {
    qint64 id = 0;
    qint64 type = 0;
    qint64 state = 0;
    QString title;
    QString discount;
    QString updatedAt;
    QString expiresAt;
    qint64 amount = 0;   // the least order amount it applies to

    static Coupon fromJson(const QJsonValue &value);

    bool operator==(const Coupon &) const = default;
};
