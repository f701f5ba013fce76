#pragma once

#include "models/Coupon.h"
#include "rpc/TiroModule.h"

// The backend's "coupons" module.
class CouponProxy : public TiroModule {
public:
    explicit CouponProxy(QString module = QStringLiteral("coupons")) : TiroModule(std::move(module)) {}
    static const CouponProxy &instance();

    // What "check" found: the usable coupons newer than the given id, and the
    // new highest coupon id.
    struct Check {
        QList<Coupon> coupons;
        qint64 latestId = 0;
    };

    // unfilter 1: every coupon; 0: only those that can still be used.
    QCoro::Task<QList<Coupon>> list(bool forceRefresh = false, int unfilter = 1) const;
    QCoro::Task<Check> check(qint64 latestId) const;
};
