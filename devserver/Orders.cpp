/*
 * Describes how an order can be paid and carries out the effects of paying it. paymentObject only
 * reads the order row and the settings, while complete moves the order from state 1 to state 2,
 * updates its coupon and changes the user's plan in one transaction. That state change is what
 * keeps an order from being granted twice.
 */
#include "Orders.h"

#include "ApiCall.h"
#include "PlanBook.h"

namespace {

const QString kId = QStringLiteral("id");

} // namespace

namespace Orders {

bool channelSupported(const QString &channel)
{
    return channel == QLatin1String("alipay") || channel == QLatin1String("wechatpay");
}

QJsonObject paymentObject(const ServerSettings &settings, const QVariantMap &order)
{
    const QString no = order.value(QStringLiteral("out_trade_no")).toString();
    const QString channel = order.value(QStringLiteral("payment_channel")).toString();
    // Both channels lead to this page. For order number 42 it ends in /pay/42, and the scanned
    // variant in /pay/42?via=qr.
    const QString page = settings.publicUrl + QStringLiteral("/pay/") + no;
    // Alipay pays on a web page ("h5"), WeChat Pay by scanning a code.
    const bool h5 = channel == QLatin1String("alipay");
    return QJsonObject{
        {QStringLiteral("amount"), order.value(QStringLiteral("amount")).toLongLong()},
        {QStringLiteral("paymentChannel"), channel},
        {QStringLiteral("paymentType"), h5 ? QStringLiteral("h5") : QStringLiteral("qr")},
        {QStringLiteral("outTradeNo"), no},
        {QStringLiteral("data"), page},
        {QStringLiteral("qrData"), page + QStringLiteral("?via=qr")},
    };
}

bool complete(Database &db, const QString &outTradeNo)
{
    Transaction tx(db);
    auto order = db.one(QStringLiteral("SELECT * FROM orders WHERE out_trade_no = ?"), {outTradeNo});
    // Only state 1 can be paid. A repeated call finds state 2 and returns false before anything is
    // written.
    if (!order || order->value(QStringLiteral("state")).toInt() != 1)
        return false;
    const qint64 userId = order->value(QStringLiteral("user_id")).toLongLong();
    db.run(QStringLiteral("UPDATE orders SET state = 2, paid_at = ? WHERE id = ?"), {api::now(), order->value(kId)});
    if (!order->value(QStringLiteral("coupon_id")).isNull())
        db.run(QStringLiteral("UPDATE coupons SET state = 1, updated_at = ? WHERE id = ?"), {api::now(), order->value(QStringLiteral("coupon_id"))});
    // Type 1 upgrades the user's plan with values stored in the order itself. Other orders look up
    // the plan they name and grant its validity, quota and device limit as they stand at payment
    // time.
    if (order->value(QStringLiteral("type")).toInt() == 1) {
        PlanBook::applyUpgrade(db, userId, order->value(QStringLiteral("plan_type")).toInt(), order->value(QStringLiteral("upgrade_type")).toInt());
    } else if (auto plan = db.one(QStringLiteral("SELECT * FROM plans WHERE id = ?"), {order->value(QStringLiteral("plan_id"))})) {
        PlanBook::grant(db, userId, plan->value(QStringLiteral("type")).toInt(), plan->value(QStringLiteral("validity")).toInt(),
                        plan->value(QStringLiteral("data_quota")).toLongLong(), plan->value(QStringLiteral("max_devices")).toInt());
    }
    // The paid mark, the coupon and the grant take effect together here.
    tx.commit();
    return true;
}

} // namespace Orders
