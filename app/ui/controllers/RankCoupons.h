#pragma once

#include <QList>
#include <QString>

// One of the user's unused coupons valued for one plan.
struct PartCoupon {
    int index = -1;        // position in the unused-coupon list
    qint64 id = 0;
    QString expiresAt;
    qint64 discount = 0;   // what it takes off the price; below 1 when it does not apply
};

// A plan's coupons, best first.
struct RankCoupons {
    QList<PartCoupon> usable;
    QList<PartCoupon> unusable;
};
