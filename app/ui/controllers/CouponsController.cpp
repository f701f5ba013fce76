/*
 * Keeps the user's coupons in three lists and serves them as cards. loadAll fetches through
 * CouponProxy, replaces the lists, announces them with one shared signal and then raises the
 * highest coupon id kept in the user's settings. The cards are built on each read, so their state
 * texts follow the clock at that moment.
 */
#include "controllers/CouponsController.h"

#include "controllers/CouponLook.h"
#include "rpc/CouponProxy.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

#include <QPointer>

#include <algorithm>

namespace {

// One reading of the clock serves the whole list, so its cards cannot disagree about what has
// expired.
QVariantList cards(const QList<Coupon> &coupons, bool usable)
{
    const QDateTime now = QDateTime::currentDateTime();
    QVariantList list;
    for (const Coupon &coupon : coupons)
        list.append(CouponLook::toMap(coupon, usable, now));
    return list;
}

} // namespace

CouponsController::CouponsController(QObject *parent) : QObject(parent) {}

CouponsController *CouponsController::find()
{
    return ServiceRegistry::instance().find<CouponsController>();
}

QVariantList CouponsController::couponsVariant() const
{
    return cards(m_coupons, true);
}

QVariantList CouponsController::usedVariant() const
{
    return cards(m_usedCoupons, false);
}

QVariantList CouponsController::expiredVariant() const
{
    return cards(m_expiredCoupons, false);
}

// With unfilter 1 the states are dealt out: 0 is unused, 1 used, 2 and 3 expired; a coupon in
// another state joins no list. With another value only the first list is replaced and the other
// two stay as they were. The guarded pointer covers removal of the controller during the fetch.
QCoro::Task<void> CouponsController::loadAll(bool force, int unfilter)
{
    QPointer<CouponsController> self(this);
    const QList<Coupon> list = co_await CouponProxy::instance().list(force, unfilter);
    if (!self)
        co_return;
    if (unfilter == 1) {
        m_coupons.clear();
        m_usedCoupons.clear();
        m_expiredCoupons.clear();
        for (const Coupon &coupon : list) {
            if (coupon.state == 0)
                m_coupons.append(coupon);
            else if (coupon.state == 1)
                m_usedCoupons.append(coupon);
            else if (coupon.state == 2 || coupon.state == 3)
                m_expiredCoupons.append(coupon);
        }
        // The texts sort as their times do.
        std::stable_sort(m_usedCoupons.begin(), m_usedCoupons.end(),
                         [](const Coupon &a, const Coupon &b) { return a.updatedAt > b.updatedAt; });
        std::stable_sort(m_expiredCoupons.begin(), m_expiredCoupons.end(),
                         [](const Coupon &a, const Coupon &b) { return a.expiresAt > b.expiresAt; });
    } else {
        m_coupons = list;
    }
    Q_EMIT couponsChanged();

    qint64 highest = 0;
    for (const Coupon &coupon : list)
        highest = std::max(highest, coupon.id);
    auto &settings = SettingService::instance();
    const QString key = QLatin1String(SettingKeys::kLatestCoupon);
    // The mark only rises: with 10 stored, ids 7 and 12 write 12, while an empty answer writes
    // nothing.
    if (highest > 0 && highest > settings.getUserInt(key).value_or(0))
        settings.setUserInt(key, highest);
}

AsyncResult CouponsController::load(bool force)
{
    // Pointer and flag are parameters, not captures, because the lambda object is gone before its
    // coroutine has finished.
    return AsyncResult::of([](QPointer<CouponsController> self, bool f) -> QCoro::Task<bool> {
        if (self)
            co_await self->loadAll(f);
        co_return false;
    }(this, force));
}

void CouponsController::release()
{
    auto &registry = ServiceRegistry::instance();
    // Removes the registration only if it is this object, so another controller registered in its
    // place is left alone.
    if (registry.find<CouponsController>() == this)
        registry.remove<CouponsController>(/*force=*/true);
}
