#pragma once

#include "models/Order.h"
#include "rpc/TiroModule.h"

#include <QJsonObject>

// The backend's "orders" module. The payment answers carry "amount",
// "paymentChannel", "paymentType", "outTradeNo", "data", "qrData".
class OrderProxy : public TiroModule {
public:
    explicit OrderProxy(QString module = QStringLiteral("orders")) : TiroModule(std::move(module)) {}
    static const OrderProxy &instance();

    QCoro::Task<QList<Order>> list(bool forceRefresh = false) const;
    QCoro::Task<QJsonObject> create(qint64 planId, qint64 userCouponId, QString paymentChannel) const;
    QCoro::Task<QJsonObject> createUpgrade(qint64 type, qint64 upgradeType, qint64 amount, QString paymentChannel) const;
    QCoro::Task<QJsonObject> repay(qint64 orderId) const;
    // The order's state; -1 when the answer holds none.
    QCoro::Task<qint64> query(QString outTradeNo, bool force) const;
};
