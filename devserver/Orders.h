#pragma once

#include "Database.h"
#include "ServerSettings.h"

#include <QJsonObject>

// Orders and their payment: what the client gets to pay an order, and what
// paying it does.
namespace Orders {

// Channels an order can be created with; "system" "payment_channels" may list more.
bool channelSupported(const QString &channel);
// {"amount", "paymentChannel", "paymentType", "outTradeNo", "data", "qrData"}
QJsonObject paymentObject(const ServerSettings &settings, const QVariantMap &order);
// Marks an unpaid order paid and grants what it bought; false when the order
// is unknown or not payable.
bool complete(Database &db, const QString &outTradeNo);

} // namespace Orders
