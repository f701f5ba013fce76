/*
 * Turns a coupon into the texts of its card. toMap splits the value into prefix, whole, fraction
 * and unit, words the spending condition, and picks a state line with its tone. The moment to
 * judge by comes from the caller, so several cards can be measured against the same time.
 */
#include "controllers/CouponLook.h"

#include "util/Formatting.h"

namespace {

// "yyyy-MM-dd" is ten characters, so this cuts the time off; a shorter or empty text comes back
// unchanged.
QString datePart(const QString &text)
{
    return text.left(10);
}

} // namespace

// Tries the spaced form, then ISO, then a bare date taken as midnight. A text that fits none gives
// an invalid time, which callers must test for.
QDateTime CouponLook::parseTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDateTime time = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        time = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!time.isValid())
        time = QDateTime(QDate::fromString(trimmed, Qt::ISODate), QTime(0, 0));
    return time;
}

// An end that does not parse never counts as expired, and the exact moment of the end is still in
// time.
bool CouponLook::hasExpired(const Coupon &coupon, const QDateTime &now)
{
    const QDateTime expires = parseTime(coupon.expiresAt);
    return expires.isValid() && now > expires;
}

bool CouponLook::isPercentage(const Coupon &coupon)
{
    return coupon.type != 0;
}

QVariantMap CouponLook::toMap(const Coupon &coupon, bool usable, const QDateTime &now)
{
    QVariantMap map{{QStringLiteral("id"), coupon.id}, {QStringLiteral("title"), coupon.title}};
    const bool percent = isPercentage(coupon);
    map.insert(QStringLiteral("percent"), percent);
    if (percent) {
        // "85" reads 8.5折, "80" reads 8折.
        const QString digits = coupon.discount;
        map.insert(QStringLiteral("prefix"), QString());
        map.insert(QStringLiteral("whole"), digits.left(1));
        const QString second = digits.mid(1, 1);
        map.insert(QStringLiteral("fraction"),
                   second.isEmpty() || second == QLatin1String("0") ? QString() : QStringLiteral(".") + second);
        map.insert(QStringLiteral("unit"), QStringLiteral("折"));
    } else {
        map.insert(QStringLiteral("prefix"), QStringLiteral("¥"));
        map.insert(QStringLiteral("whole"), s2Y(coupon.discount));
        map.insert(QStringLiteral("fraction"), QString());
        map.insert(QStringLiteral("unit"), QString());
    }
    // The amount is in hundredths: 10000 reads 滿100元可用. Anything below 1 means there is no
    // minimum.
    map.insert(QStringLiteral("condition"), coupon.amount < 1
                   ? QStringLiteral("無門檻")
                   : QStringLiteral("滿%1元可用").arg(coupon.amount / 100));

    QString state;
    QString tone;
    const bool expired = hasExpired(coupon, now);
    if (usable) {
        const QDateTime expires = parseTime(coupon.expiresAt);
        if (expired) {
            state = QStringLiteral("已過期");
            tone = QStringLiteral("error");
        } else if (expires.isValid() && now.secsTo(expires) <= 24 * 3600) {
            // The limit is a span of 24 hours from now, not the calendar day. An end further off,
            // or one that does not parse, shows its date part instead.
            state = QStringLiteral("今日到期");
            tone = QStringLiteral("error");
        } else {
            state = datePart(coupon.expiresAt) + QStringLiteral("到期");
        }
    } else if (coupon.state == 1) {
        // Tested before expiry, so a used coupon whose end has since passed still reads as used.
        state = datePart(coupon.updatedAt) + QStringLiteral(" 已使用");
    } else if (coupon.state == 3) {
        state = QStringLiteral("已失效");
    } else if (expired || coupon.state == 2) {
        state = QStringLiteral("已過期");
    } else {
        state = QStringLiteral("不符合使用條件");
        tone = QStringLiteral("disabled");
    }
    map.insert(QStringLiteral("stateText"), state);
    map.insert(QStringLiteral("stateTone"), tone);
    return map;
}
