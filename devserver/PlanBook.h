#pragma once

#include "Database.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// The plans a user holds: which one is current, what it allows, and how a
// purchase, an upgrade or a reward changes them.
namespace PlanBook {

inline constexpr int kTrial = 4;
inline constexpr int kLite = 5;
inline constexpr int kPro = 1;
inline constexpr int kPremium = 2;

// Marks plans whose end has passed as expired (state 2).
void settle(Database &db, qint64 userId);
// The plan in force (state 0), after settling.
std::optional<QVariantMap> current(Database &db, qint64 userId);
QJsonArray list(Database &db, qint64 userId);
QJsonObject toJson(const QVariantMap &row);

// Whether the plan in force lets the user connect through a node of this type.
bool mayUse(const std::optional<QVariantMap> &plan, int nodeType);

// Adds `days` of a plan of `type`: extends the current plan of the same type,
// or replaces the current one.
void grant(Database &db, qint64 userId, int type, int days, qint64 dataQuotaGb, int maxDevices);
void grantTrial(Database &db, qint64 userId);

// Upgrade offers of the current plan: {"<type>": [{"type": target, "amount": n}]},
// targets being 0 LITE, 1 PRO, 2 PREMIUM.
QJsonObject upgradeOffers(Database &db, qint64 userId);
// The price of upgrading the current plan to the target, or nothing.
std::optional<qint64> upgradePrice(Database &db, qint64 userId, int planType, int target);
// Switches the current plan of `planType` to the target's type.
void applyUpgrade(Database &db, qint64 userId, int planType, int target);
int typeOfTarget(int target);
int level(Database &db, qint64 userId);

} // namespace PlanBook
