/*
 * Keeps the order list, splits it by state for the tabs and runs the repayment of a single order.
 * A load replaces the full list and then rebuilds the three partial lists from it. Paying starts
 * from an order's id, asks to turn the VPN off, fetches the payment data behind a loading dialog
 * and ends in a message or the payment screen.
 */
#include "controllers/OrdersController.h"

#include "controllers/OrderPayment.h"
#include "kit/LoadingDialog.h"
#include "kit/Messenger.h"
#include "rpc/OrderProxy.h"
#include "runtime/ServiceRegistry.h"
#include "util/Formatting.h"
#include "util/Logging.h"

#include <QPointer>

OrdersController::OrdersController(QObject *parent) : QObject(parent) {}

OrdersController *OrdersController::find()
{
    return ServiceRegistry::instance().find<OrdersController>();
}

AsyncResult OrdersController::load(bool force)
{
    return AsyncResult::of(_load(force));
}

QCoro::Task<bool> OrdersController::_load(bool force)
{
    QPointer<OrdersController> self(this);
    QList<Order> orders = co_await OrderProxy::instance().list(force);
    // The controller may be destroyed while the request runs; the list is then dropped without
    // touching any member.
    if (!self)
        co_return true;
    m_orders = std::move(orders);
    _orderSort();
    co_return true;
}

void OrdersController::_orderSort()
{
    // The partial lists are rebuilt from scratch, so sorting twice does not add an order twice.
    // The one signal comes after all three are filled, so QML never reads a half-sorted state.
    m_paid.clear();
    m_paying.clear();
    m_cancelled.clear();
    // Other states (refunded) show only among all the orders.
    for (const Order &order : std::as_const(m_orders)) {
        if (order.state == 2)
            m_paid.append(order);
        else if (order.state == 1)
            m_paying.append(order);
        else if (order.state == 3)
            m_cancelled.append(order);
    }
    Q_EMIT ordersChanged();
}

QVariantMap OrdersController::card(const Order &order)
{
    return {{QStringLiteral("id"), order.id},
            {QStringLiteral("name"), order.name},
            {QStringLiteral("state"), order.state},
            {QStringLiteral("stateText"), order.stateString()},
            {QStringLiteral("payable"), order.state == 1},
            {QStringLiteral("channel"), order.paymentChannel},
            {QStringLiteral("amountText"), toCurrency(order.amount)},
            {QStringLiteral("createdAt"), toLocalString(order.createdAt)}};
}

QVariantList OrdersController::cards(const QList<Order> &orders)
{
    QVariantList list;
    for (const Order &order : orders)
        list.append(card(order));
    return list;
}

// Looks the order up in the loaded list; an id that is not there does nothing.
void OrdersController::buy(qint64 orderId)
{
    for (const Order &order : std::as_const(m_orders)) {
        if (order.id != orderId)
            continue;
        // The coroutine runs on after buy() returns. Its data comes in as parameters, which live
        // in the coroutine's frame, while lambda captures would die with the temporary lambda. The
        // order is copied because a reload may replace the list meanwhile. Nobody awaits the
        // result, so errors are logged here.
        [](QPointer<OrdersController> self, Order o) -> QCoro::Task<void> {
            try {
                if (self)
                    co_await self->_buy(std::move(o));
            } catch (const std::exception &error) {
                qCWarning(lcApp) << "paying again failed:" << error.what();
            }
        }(this, order);
        return;
    }
}

QCoro::Task<QJsonObject> OrdersController::_repayOrder(qint64 orderId)
{
    auto call = OrderProxy::instance().repay(orderId);
    QList<qint64> codes{-404, -403};
    co_return co_await OrderPayment::withErrorCodes(std::move(call), std::move(codes));
}

// Past the first wait it uses only its own order copy, static functions and singletons, so it can
// finish even if the controller has gone.
QCoro::Task<void> OrdersController::_buy(Order order)
{
    const bool goOn = co_await OrderPayment::disconnectFirst();
    if (!goOn)
        co_return;
    auto repay = _repayOrder(order.id);
    auto shown = LoadingDialog::show(std::move(repay), QString::fromUtf8(kFetching));
    const std::optional<QJsonObject> result = co_await std::move(shown);
    // Without a result there is nothing to pay, so the flow ends here.
    if (!result)
        co_return;
    // A good answer has no "error" text, so this is empty and both comparisons below fail.
    const QString error = result->value(QStringLiteral("error")).toString();
    if (error == QLatin1String("-404")) {
        Messenger::instance().show(QString::fromUtf8(kNoOrder));
        co_return;
    }
    if (error == QLatin1String("-403")) {
        Messenger::instance().show(QString::fromUtf8(kCannotPay));
        co_return;
    }
    // The order's own amount stands in when the answer holds none.
    OrderPayment::open(*result, order.name, order.amount);
}
