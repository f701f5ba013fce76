/*
 * Turns one plan, its upgrade offers and a moment in time into the map a plan card reads. The two
 * flags are settled first, because the reset text and the upgrades depend on them. Nothing is
 * stored, and the time comes from the caller, so several cards can be built against the same
 * moment.
 */
#include "controllers/UserPlanLook.h"

#include "util/Formatting.h"

#include <QVariantList>

#include <chrono>

namespace UserPlanLook {

QString targetName(qint64 target)
{
    static const char *const names[] = {"LITE", "PRO", "PREMIUM"};
    // The bound follows the array, so the index is checked before it is used: 1 gives "PRO", while
    // 3 and -1 give an empty string.
    return target >= 0 && target < qint64(std::size(names)) ? QLatin1String(names[target]) : QString();
}

QVariantMap toMap(const UserPlan &plan, const QList<UserProxy::Upgrade> &offers, const QDateTime &now)
{
    const bool expired = plan.hasExpiredAt(now);
    // State 0 counts as in force, but expiry outranks it: an expired plan is inactive whatever its
    // state.
    const bool active = !expired && plan.state == 0;
    QString expiresText;
    // A fixed end wins over the duration. Without one, a negative duration means no end, and any
    // other is taken as seconds, so 86400 is shown as the length of one day.
    if (plan.expiresAt)
        expiresText = toLocalString(*plan.expiresAt);
    else if (plan.duration < 0)
        expiresText = QStringLiteral("無期限");
    else
        expiresText = toHuman(std::chrono::seconds(plan.duration));
    QString resetText;
    if (active && plan.dataNextResetAt)
        resetText = QStringLiteral("於 ") + toLocalString(*plan.dataNextResetAt) + QStringLiteral(" 重置");
    QString usedText;
    QString leftText;
    if (plan.hasDataLimit()) {
        usedText = QStringLiteral("已用 ") + toHumanSize(plan.dataUsed, plan.dataQuota);
        leftText = QStringLiteral("剩餘 ") + toHumanSize(plan.available(), plan.dataQuota) + QStringLiteral(" / 共 ")
            + toHumanSize(plan.dataQuota);
    }
    QVariantList upgrades;
    if (!expired) {
        for (const UserProxy::Upgrade &offer : offers) {
            // An offer whose type has no name, such as 3, is dropped, so no card gets an upgrade
            // with an incomplete label.
            const QString target = targetName(offer.type);
            if (target.isEmpty())
                continue;
            upgrades.append(QVariantMap{{QStringLiteral("target"), offer.type},
                                        {QStringLiteral("amount"), offer.amount},
                                        {QStringLiteral("targetName"), target},
                                        {QStringLiteral("label"), QStringLiteral("升級") + target}});
        }
    }
    return {{QStringLiteral("type"), plan.type},
            {QStringLiteral("name"), plan.name()},
            {QStringLiteral("active"), active},
            {QStringLiteral("expired"), expired},
            {QStringLiteral("expiresText"), expiresText},
            {QStringLiteral("devicesText"), QString::number(plan.maxDevices) + QStringLiteral("台設備")},
            {QStringLiteral("resetText"), resetText},
            {QStringLiteral("hasDataLimit"), plan.hasDataLimit()},
            {QStringLiteral("used"), plan.used()},
            {QStringLiteral("usedText"), usedText},
            {QStringLiteral("leftText"), leftText},
            {QStringLiteral("upgrades"), upgrades}};
}

} // namespace UserPlanLook
