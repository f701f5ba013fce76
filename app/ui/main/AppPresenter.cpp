/*
 * Replaces the body of an alert that carries coupons with a QML page showing them as cards; other
 * alerts keep the base presenter's body.
 */
#include "main/AppPresenter.h"

#include "controllers/CouponLook.h"
#include "kit/AppAlertDialog.h"
#include "models/Coupon.h"

#include <QDateTime>

QVariant AppPresenter::bodyOf(const AlertRequest &request)
{
    if (!request.coupons)
        return WindowPresenter::bodyOf(request);
    // One timestamp serves the whole list, so that the cards are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    QVariantList cards;
    for (const Coupon &coupon : *request.coupons)
        cards.append(CouponLook::toMap(coupon, /*usable=*/true, now));
    return QVariant::fromValue(AlertBody{QStringLiteral("pages/coupons/CouponAnnouncement.qml"),
                                         {{QStringLiteral("coupons"), cards}}});
}
