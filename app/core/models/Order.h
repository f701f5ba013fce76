#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

// One of the user's orders. Amount in hundredths of the currency unit.
struct Order {
    qint64 id = 0;
    QString paymentChannel;
    QString name;
    qint64 amount = 0;
    QDateTime createdAt;
    qint64 state = 0;

    static Order fromJson(const QJsonValue &value);

    // 1 "支付中", 2 "已支付", 3 "已取消", 4 "已退款"; empty for any other state.
    QString stateString() const;

    bool operator==(const Order &) const = default;
};
