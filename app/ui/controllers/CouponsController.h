#pragma once

#include "kit/AsyncResult.h"
#include "models/Coupon.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The user's coupons: the unused ones (what the plans screen values), and for
// the coupons screen also the used and the expired ones.
class CouponsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the plans and coupons routes")
    // Coupon cards (CouponLook) of each list.
    Q_PROPERTY(QVariantList coupons READ couponsVariant NOTIFY couponsChanged)
    Q_PROPERTY(QVariantList usedCoupons READ usedVariant NOTIFY couponsChanged)
    Q_PROPERTY(QVariantList expiredCoupons READ expiredVariant NOTIFY couponsChanged)
public:
    explicit CouponsController(QObject *parent = nullptr);

    static CouponsController *find();

    const QList<Coupon> &coupons() const { return m_coupons; }
    const QList<Coupon> &usedCoupons() const { return m_usedCoupons; }
    const QList<Coupon> &expiredCoupons() const { return m_expiredCoupons; }
    QVariantList couponsVariant() const;
    QVariantList usedVariant() const;
    QVariantList expiredVariant() const;

    // unfilter 1: every coupon, sorted by state; otherwise the backend's
    // usable ones only. Remembers the highest coupon id seen.
    QCoro::Task<void> loadAll(bool force, int unfilter = 1);
    // For loader pages: every coupon; the value is false.
    Q_INVOKABLE AsyncResult load(bool force);
    // The coupons screen owns its controller: gone when the screen is.
    Q_INVOKABLE void release();

Q_SIGNALS:
    void couponsChanged();

private:
    QList<Coupon> m_coupons;
    QList<Coupon> m_usedCoupons;
    QList<Coupon> m_expiredCoupons;
};
