#pragma once

#include "models/Coupon.h"

#include <QDateTime>
#include <QVariantMap>

// How a coupon card shows a coupon: its value, its condition and its state.
namespace CouponLook {

// The coupon's date-time texts as local times; invalid when they do not parse.
QDateTime parseTime(const QString &text);
bool hasExpired(const Coupon &coupon, const QDateTime &now);
bool isPercentage(const Coupon &coupon);

// {id, title, percent, prefix, whole, fraction, unit, condition, stateText,
// stateTone ("error", "disabled" or "")} for a card shown usable or not.
QVariantMap toMap(const Coupon &coupon, bool usable, const QDateTime &now);

} // namespace CouponLook
