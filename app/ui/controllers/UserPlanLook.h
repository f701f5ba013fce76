#pragma once

#include "models/UserPlan.h"
#include "rpc/UserProxy.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// How a card of the user's plans shows a plan: its end, devices, data use
// and the upgrades on offer.
namespace UserPlanLook {

// "LITE", "PRO", "PREMIUM" for upgrade targets 0, 1, 2; empty otherwise.
QString targetName(qint64 target);

// {type, name, active, expired, expiresText, devicesText, resetText,
// hasDataLimit, used, usedText, leftText, upgrades: [{target, amount,
// targetName, label}]}. Active: not expired and in force. The texts of data
// use are empty without a data allowance; there are no upgrades for an
// expired plan.
QVariantMap toMap(const UserPlan &plan, const QList<UserProxy::Upgrade> &offers, const QDateTime &now);

} // namespace UserPlanLook
