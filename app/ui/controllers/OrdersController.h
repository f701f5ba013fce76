#pragma once

#include "kit/AsyncResult.h"
#include "models/Order.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The order history: every order of the user, the paid, paying and cancelled
// ones apart, and paying an unpaid order again on the payment screen.
class OrdersController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the orders route")
    // Order cards: {id, name, state, stateText, payable, channel, amountText, createdAt}.
    Q_PROPERTY(QVariantList orders READ ordersVariant NOTIFY ordersChanged)
    Q_PROPERTY(QVariantList paidOrders READ paidVariant NOTIFY ordersChanged)
    Q_PROPERTY(QVariantList payingOrders READ payingVariant NOTIFY ordersChanged)
    Q_PROPERTY(QVariantList cancelledOrders READ cancelledVariant NOTIFY ordersChanged)
public:
    static constexpr char kFetching[] = "正在獲取訂單";
    static constexpr char kNoOrder[] = "訂單不存在";
    static constexpr char kCannotPay[] = "無法支付";

    explicit OrdersController(QObject *parent = nullptr);

    static OrdersController *find();

    const QList<Order> &orders() const { return m_orders; }
    const QList<Order> &paidOrders() const { return m_paid; }
    const QList<Order> &payingOrders() const { return m_paying; }
    const QList<Order> &cancelledOrders() const { return m_cancelled; }
    QVariantList ordersVariant() const { return cards(m_orders); }
    QVariantList paidVariant() const { return cards(m_paid); }
    QVariantList payingVariant() const { return cards(m_paying); }
    QVariantList cancelledVariant() const { return cards(m_cancelled); }

    // For loader pages; the value is true once the list has arrived.
    Q_INVOKABLE AsyncResult load(bool force);
    QCoro::Task<bool> _load(bool force);
    void _orderSort();

    // "去支付" on a card.
    Q_INVOKABLE void buy(qint64 orderId);
    QCoro::Task<void> _buy(Order order);
    // The order's payment map, or {"error": "-404"} / {"error": "-403"}.
    static QCoro::Task<QJsonObject> _repayOrder(qint64 orderId);

    static QVariantMap card(const Order &order);

Q_SIGNALS:
    void ordersChanged();

private:
    static QVariantList cards(const QList<Order> &orders);

    QList<Order> m_orders;
    QList<Order> m_paid;
    QList<Order> m_paying;
    QList<Order> m_cancelled;
};
