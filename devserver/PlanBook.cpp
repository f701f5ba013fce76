/*
 * Keeps the plan rows of a user in user_plans and answers what the newest active one allows or
 * costs to change. The state column drives everything: 0 is in force, 1 was replaced by another
 * plan, 2 has run out. Reads go through settle first, so a plan whose end has passed is moved out
 * of state 0 before a decision rests on it. Prices and limits for upgrades come from the plans
 * table, whose quotas are in GiB, while user_plans holds bytes.
 */
#include "PlanBook.h"

#include "ApiCall.h"

#include <cmath>

namespace PlanBook {

namespace {

constexpr qint64 kGiB = 1024LL * 1024 * 1024;
// The index is the target number used by the upgrade functions and also the rank, so the order
// matters: target 0 is type 5, target 1 is type 1, target 2 is type 2. The type numbers themselves
// do not sort by rank.
constexpr int kTargets[] = {kLite, kPro, kPremium};

// Rank of the plan types that can be upgraded, cheapest first.
int rankOf(int type)
{
    for (int i = 0; i < 3; ++i)
        if (kTargets[i] == type)
            return i;
    // Types outside the table, such as the trial, have no rank, and upgradePrice then makes no
    // offer.
    return -1;
}

// The price of one day of a plan type, in hundredths, from the 30-day plan on sale.
std::optional<double> dailyPrice(Database &db, int type)
{
    // Takes the row with the shortest validity of this type. A price of 1500 with a validity of 30
    // gives 50 a day.
    auto row = db.one(QStringLiteral("SELECT price, validity FROM plans WHERE type = ? ORDER BY validity LIMIT 1"), {type});
    // A validity of zero or less would make the division below meaningless, so it counts as no
    // price.
    if (!row || row->value(QStringLiteral("validity")).toInt() <= 0)
        return std::nullopt;
    return row->value(QStringLiteral("price")).toDouble() / row->value(QStringLiteral("validity")).toDouble();
}

} // namespace

void settle(Database &db, qint64 userId)
{
    // Rows without an end never run out here. The comparison is strict, so a plan that ends in
    // this very second is still in force.
    db.run(QStringLiteral("UPDATE user_plans SET state = 2 WHERE user_id = ? AND state = 0 AND expires_at IS NOT NULL AND expires_at < ?"),
           {userId, api::now()});
}

std::optional<QVariantMap> current(Database &db, qint64 userId)
{
    settle(db, userId);
    // Should several rows be in state 0, the newest one by id wins.
    return db.one(QStringLiteral("SELECT * FROM user_plans WHERE user_id = ? AND state = 0 ORDER BY id DESC LIMIT 1"), {userId});
}

QJsonObject toJson(const QVariantMap &row)
{
    QJsonObject plan{
        {QStringLiteral("type"), row.value(QStringLiteral("type")).toInt()},
        {QStringLiteral("duration"), row.value(QStringLiteral("duration")).toLongLong()},
        {QStringLiteral("dataQuota"), row.value(QStringLiteral("data_quota")).toLongLong()},
        {QStringLiteral("dataUsed"), row.value(QStringLiteral("data_used")).toLongLong()},
        {QStringLiteral("maxDevices"), row.value(QStringLiteral("max_devices")).toInt()},
        {QStringLiteral("state"), row.value(QStringLiteral("state")).toInt()},
    };
    // Null times leave their key out of the object instead of sending a null or a zero date.
    const QVariant reset = row.value(QStringLiteral("data_next_reset_at"));
    if (!reset.isNull())
        plan.insert(QStringLiteral("dataNextResetAt"), api::isoTime(reset.toLongLong()));
    const QVariant expires = row.value(QStringLiteral("expires_at"));
    if (!expires.isNull())
        plan.insert(QStringLiteral("expiresAt"), api::isoTime(expires.toLongLong()));
    return plan;
}

QJsonArray list(Database &db, qint64 userId)
{
    settle(db, userId);
    QJsonArray plans;
    // The plan in force first, then the others, newest first.
    for (const QVariantMap &row : db.all(QStringLiteral("SELECT * FROM user_plans WHERE user_id = ? ORDER BY state = 0 DESC, id DESC"), {userId}))
        plans.append(toJson(row));
    return plans;
}

bool mayUse(const std::optional<QVariantMap> &plan, int nodeType)
{
    if (!plan)
        return false;
    const int type = plan->value(QStringLiteral("type")).toInt();
    const qint64 quota = plan->value(QStringLiteral("data_quota")).toLongLong();
    const qint64 used = plan->value(QStringLiteral("data_used")).toLongLong();
    // A quota of 0 counts as used up, even when no data has been used.
    const bool exceeded = quota <= used;
    // Type 1 nodes ignore the data quota, types 2 and 3 need data left, and type 3 also excludes
    // Pro. Lite passes only through the default branch, which asks for nothing beyond a plan in
    // force.
    switch (nodeType) {
    case 1:
        return type == kPro || type == kPremium || type == kTrial;
    case 2:
        return (type == kPro || type == kPremium || type == kTrial) && !exceeded;
    case 3:
        return (type == kPremium || type == kTrial) && !exceeded;
    default:
        return true;
    }
}

void grant(Database &db, qint64 userId, int type, int days, qint64 dataQuotaGb, int maxDevices)
{
    const qint64 now = api::now();
    const qint64 span = qint64(days) * 86400;
    // Settling inside current means a plan of the same type that has already run out is not
    // extended; a new row is inserted for it instead.
    auto plan = current(db, userId);
    if (plan && plan->value(QStringLiteral("type")).toInt() == type) {
        // Added days follow the present end, so no paid time is lost: with 5 days left, a grant of
        // 30 ends 35 days from now. The quota and device arguments are not used on this path.
        const qint64 end = std::max(now, plan->value(QStringLiteral("expires_at")).toLongLong()) + span;
        db.run(QStringLiteral("UPDATE user_plans SET expires_at = ?, duration = duration + ? WHERE id = ?"),
               {end, span, plan->value(QStringLiteral("id"))});
        return;
    }
    // The replaced plan is kept in the history, no longer in force.
    db.run(QStringLiteral("UPDATE user_plans SET state = 1 WHERE user_id = ? AND state = 0"), {userId});
    // The new row starts with no data used, and its reset time lies 30 days ahead whatever the
    // number of days granted.
    db.run(QStringLiteral("INSERT INTO user_plans(user_id, type, duration, data_quota, data_used, max_devices,"
                          " data_next_reset_at, expires_at, state) VALUES(?, ?, ?, ?, 0, ?, ?, ?, 0)"),
           {userId, type, span, dataQuotaGb * kGiB, maxDevices, now + 30 * 86400, now + span});
}

void grantTrial(Database &db, qint64 userId)
{
    // Three days, 2 GiB and one device.
    grant(db, userId, kTrial, 3, 2, 1);
}

std::optional<qint64> upgradePrice(Database &db, qint64 userId, int planType, int target)
{
    auto plan = current(db, userId);
    if (!plan || plan->value(QStringLiteral("type")).toInt() != planType || target < 0 || target > 2)
        return std::nullopt;
    const int from = rankOf(planType);
    // Rank and target share one scale, so this drops the same plan and cheaper ones. From Pro,
    // rank 1, only target 2 remains.
    if (from < 0 || target <= from)
        return std::nullopt;
    const QVariant expires = plan->value(QStringLiteral("expires_at"));
    if (expires.isNull())
        return std::nullopt;
    const auto fromDaily = dailyPrice(db, planType);
    const auto toDaily = dailyPrice(db, typeOfTarget(target));
    if (!fromDaily || !toDaily)
        return std::nullopt;
    // Whole days left, so the offer stays the same for the rest of the day.
    const qint64 days = std::max<qint64>(1, (expires.toLongLong() - api::now() + 86399) / 86400);
    // The difference in daily price is charged for the days left, with a floor of 100. With 10
    // days and one second left, the rounding up gives 11 days; at 50 and 80 a day that is 11 * 30
    // = 330.
    return std::max<qint64>(100, qint64(std::llround(double(days) * (*toDaily - *fromDaily))));
}

QJsonObject upgradeOffers(Database &db, qint64 userId)
{
    QJsonObject offers;
    auto plan = current(db, userId);
    if (!plan)
        return offers;
    const int type = plan->value(QStringLiteral("type")).toInt();
    QJsonArray list;
    for (int target = 0; target < 3; ++target) {
        // Targets that upgradePrice rejects are simply left out; if none remains, the returned
        // object is empty.
        if (auto price = upgradePrice(db, userId, type, target))
            list.append(QJsonObject{{QStringLiteral("type"), target}, {QStringLiteral("amount"), *price}});
    }
    if (!list.isEmpty())
        offers.insert(QString::number(type), list);
    return offers;
}

int typeOfTarget(int target)
{
    return (target >= 0 && target <= 2) ? kTargets[target] : -1;
}

void applyUpgrade(Database &db, qint64 userId, int planType, int target)
{
    auto plan = current(db, userId);
    if (!plan || plan->value(QStringLiteral("type")).toInt() != planType)
        return;
    const int type = typeOfTarget(target);
    auto offer = db.one(QStringLiteral("SELECT data_quota, max_devices FROM plans WHERE type = ? ORDER BY validity LIMIT 1"), {type});
    const qint64 quota = offer ? offer->value(QStringLiteral("data_quota")).toLongLong() * kGiB : plan->value(QStringLiteral("data_quota")).toLongLong();
    const int devices = offer ? offer->value(QStringLiteral("max_devices")).toInt() : plan->value(QStringLiteral("max_devices")).toInt();
    // The end and the data already used stay as they are; only type, quota and device limit
    // change. Without a plans row for the type, the old quota and limit are kept.
    db.run(QStringLiteral("UPDATE user_plans SET type = ?, data_quota = ?, max_devices = ? WHERE id = ?"),
           {type, quota, devices, plan->value(QStringLiteral("id"))});
}

int level(Database &db, qint64 userId)
{
    auto plan = current(db, userId);
    // This is the plan's type number, not its rank, and 0 stands for no plan in force.
    return plan ? plan->value(QStringLiteral("type")).toInt() : 0;
}

} // namespace PlanBook
