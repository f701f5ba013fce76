// The "plans", "orders" and "coupons" modules: the shop.
#include "ApiCall.h"
#include "Orders.h"
#include "PlanBook.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The database column and the JSON field share this spelling, so one constant serves both to read
// a row and to name the field.
const QString kId = QStringLiteral("id");

// Turns a row of the plans table into the object the client reads, from snake_case columns to
// camelCase fields. A column missing from the row would come out as 0, false or an empty text
// rather than as an error, so the query has to select them all.
QJsonObject planJson(const QVariantMap &row)
{
    QJsonObject plan{
        {kId, row.value(kId).toLongLong()},
        {QStringLiteral("type"), row.value(QStringLiteral("type")).toInt()},
        {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
        {QStringLiteral("dataQuota"), row.value(QStringLiteral("data_quota")).toLongLong()},
        {QStringLiteral("maxDevices"), row.value(QStringLiteral("max_devices")).toInt()},
        {QStringLiteral("validity"), row.value(QStringLiteral("validity")).toInt()},
        {QStringLiteral("price"), row.value(QStringLiteral("price")).toLongLong()},
        {QStringLiteral("listPrice"), row.value(QStringLiteral("list_price")).toLongLong()},
        {QStringLiteral("recommended"), row.value(QStringLiteral("recommended")).toBool()},
    };
    // The label column may be NULL, which reads as an empty text here. Both cases go out as a JSON
    // null, so the field is present in each plan and the client has one value to test for "no
    // label".
    const QString label = row.value(QStringLiteral("label")).toString();
    plan.insert(QStringLiteral("label"), label.isEmpty() ? QJsonValue() : QJsonValue(label));
    return plan;
}

// Coupons left unused past their end are reported as expired.
int couponState(const QVariantMap &row)
{
    const int state = row.value(QStringLiteral("state")).toInt();
    // The expiry is worked out on each read and the stored row stays at 0. The comparison is
    // strict: with expires_at 1000 the coupon is still usable at 1000 and turns into state 2 at
    // 1001.
    if (state == 0 && row.value(QStringLiteral("expires_at")).toLongLong() < api::now())
        return 2;
    return state;
}

// The state comes from couponState instead of the column, so an expired coupon shows as such here.
// The discount stays a text because its meaning depends on the type: a sum for type 0, a
// percentage otherwise.
QJsonObject couponJson(const QVariantMap &row)
{
    return QJsonObject{
        {kId, row.value(kId).toLongLong()},
        {QStringLiteral("type"), row.value(QStringLiteral("type")).toInt()},
        {QStringLiteral("state"), couponState(row)},
        {QStringLiteral("title"), row.value(QStringLiteral("title")).toString()},
        {QStringLiteral("discount"), row.value(QStringLiteral("discount")).toString()},
        {QStringLiteral("amount"), row.value(QStringLiteral("amount")).toLongLong()},
        {QStringLiteral("updatedAt"), api::plainTime(row.value(QStringLiteral("updated_at")).toLongLong())},
        {QStringLiteral("expiresAt"), api::plainTime(row.value(QStringLiteral("expires_at")).toLongLong())},
    };
}

// The price after the coupon, or nothing when the coupon does not apply.
std::optional<qint64> discounted(const QVariantMap &coupon, qint64 price)
{
    // The coupon's amount is the lowest price it works for: 6000 refuses a price of 5000 and
    // accepts 6000 itself.
    if (couponState(coupon) != 0 || price < coupon.value(QStringLiteral("amount")).toLongLong())
        return std::nullopt;
    const qint64 discount = coupon.value(QStringLiteral("discount")).toString().toLongLong();
    // Type 0 takes a fixed sum off, capped at the price so that the result stops at zero: 3000 off
    // 2500 gives 0, not -500.
    if (coupon.value(QStringLiteral("type")).toInt() == 0)
        return price - std::min(discount, price);
    // Percentage coupons: "85" means pay 85 %.
    if (discount <= 0 || discount >= 100)
        return std::nullopt;
    // Multiplying first keeps the precision, since discount / 100 alone would be 0 in integers.
    // The rest is cut off: 1999 at "85" is 169915 / 100 = 1699.
    return price * discount / 100;
}

// Builds "T", the fourteen digits of the UTC time and six random digits, so 2026-12-16 08:00:00
// starts with T20261216080000. It draws again while an order already has the number, because
// out_trade_no is UNIQUE and a repeated one would make the insert throw.
QString newTradeNo(Database &db)
{
    for (;;) {
        const QString no = QStringLiteral("T") + api::plainTime(api::now()).remove(QRegularExpression(QStringLiteral("[^0-9]")))
                           + api::randomDigits(6);
        if (!db.one(QStringLiteral("SELECT id FROM orders WHERE out_trade_no = ?"), {no}))
            return no;
    }
}

// Both order-creating methods call this before they write anything. They store the returned,
// trimmed text, which the payment page later compares by exact spelling, so the untrimmed
// parameter must not be used in its place.
QString checkedChannel(ApiCall &call)
{
    const QString channel = call.text(QStringLiteral("payment_channel")).trimmed();
    if (!Orders::channelSupported(channel))
        throw ApiError{-400, QStringLiteral("unsupported payment channel")};
    return channel;
}

QJsonValue planList(ApiCall &call)
{
    QJsonArray plans;
    for (const QVariantMap &row : call.db.all(QStringLiteral("SELECT * FROM plans ORDER BY position")))
        plans.append(planJson(row));
    return plans;
}

QJsonValue planCompare(ApiCall &call)
{
    return api::contentOf(call.db, QStringLiteral("compare"));
}

QJsonValue orderList(ApiCall &call)
{
    QJsonArray orders;
    // Times are whole seconds, so the id decides between orders made in the same second and keeps
    // the newest first.
    for (const QVariantMap &row : call.db.all(QStringLiteral("SELECT * FROM orders WHERE user_id = ? ORDER BY created_at DESC, id DESC"),
                                              {call.userId()})) {
        orders.append(QJsonObject{
            {kId, row.value(kId).toLongLong()},
            {QStringLiteral("type"), row.value(QStringLiteral("type")).toInt()},
            {QStringLiteral("paymentChannel"), row.value(QStringLiteral("payment_channel")).toString()},
            {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
            {QStringLiteral("amount"), row.value(QStringLiteral("amount")).toLongLong()},
            {QStringLiteral("createdAt"), api::isoTime(row.value(QStringLiteral("created_at")).toLongLong())},
            {QStringLiteral("state"), row.value(QStringLiteral("state")).toInt()},
            {QStringLiteral("outTradeNo"), row.value(QStringLiteral("out_trade_no")).toString()},
        });
    }
    return orders;
}

// Every check comes before the insert, so a refused call leaves no order behind. The price is
// taken from the plans table and not from the request.
QJsonValue orderCreate(ApiCall &call)
{
    const qint64 userId = call.userId();
    const QString channel = checkedChannel(call);
    auto plan = call.db.one(QStringLiteral("SELECT * FROM plans WHERE id = ?"), {call.integer(QStringLiteral("plan_id"))});
    if (!plan)
        throw ApiError{-404, QStringLiteral("plan not found")};
    qint64 amount = plan->value(QStringLiteral("price")).toLongLong();
    const qint64 couponId = call.integer(QStringLiteral("user_coupon_id"));
    // An absent user_coupon_id reads as 0 and means no coupon. The lookup includes the user, so
    // somebody else's coupon gets the same answer as one that does not exist.
    if (couponId != 0) {
        auto coupon = call.db.one(QStringLiteral("SELECT * FROM coupons WHERE id = ? AND user_id = ?"), {couponId, userId});
        const auto price = coupon ? discounted(*coupon, amount) : std::nullopt;
        if (!price)
            throw ApiError{-404, QStringLiteral("coupon not found or not usable")};
        amount = *price;
    }
    // Type 0 marks a plan order, and state 1 is the one that can still be paid. Without a coupon
    // an invalid QVariant is bound, which stores NULL. The returned row id is the order's id, used
    // to read the full row back for paymentObject.
    const qint64 id = call.db.run(
        QStringLiteral("INSERT INTO orders(user_id, out_trade_no, type, plan_id, plan_type, coupon_id, payment_channel, name,"
                       " amount, state, created_at) VALUES(?, ?, 0, ?, ?, ?, ?, ?, ?, 1, ?)"),
        {userId, newTradeNo(call.db), plan->value(kId), plan->value(QStringLiteral("type")), couponId == 0 ? QVariant() : QVariant(couponId),
         channel, plan->value(QStringLiteral("name")), amount, api::now()});
    return Orders::paymentObject(call.settings, *call.db.one(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {id}));
}

QJsonValue orderCreateUpgrade(ApiCall &call)
{
    const qint64 userId = call.userId();
    const QString channel = checkedChannel(call);
    // The fallback is -1 because 0 is a real plan type, the first of the names below; a missing
    // parameter must not pass for it.
    const int type = int(call.integer(QStringLiteral("type"), -1));
    const int target = int(call.integer(QStringLiteral("upgrade_type"), -1));
    const auto price = PlanBook::upgradePrice(call.db, userId, type, target);
    // The client sends the amount it expects to pay, and the order goes through when it equals the
    // price worked out here. With a price of 1800, a call that says 1500 is refused just like an
    // impossible upgrade.
    if (!price || *price != call.integer(QStringLiteral("amount")))
        throw ApiError{-404, QStringLiteral("plan not found or cannot be upgraded")};
    // The target is the index into this array, so upgradePrice may give a price for 0 to 2 alone,
    // and a new plan type needs its name added here. Target 1 names the order with "PRO".
    static const char *const names[] = {"LITE", "PRO", "PREMIUM"};
    const qint64 id = call.db.run(
        QStringLiteral("INSERT INTO orders(user_id, out_trade_no, type, plan_type, upgrade_type, payment_channel, name, amount,"
                       " state, created_at) VALUES(?, ?, 1, ?, ?, ?, ?, ?, 1, ?)"),
        {userId, newTradeNo(call.db), type, target, channel, QStringLiteral("升級") + QLatin1String(names[target]), *price, api::now()});
    return Orders::paymentObject(call.settings, *call.db.one(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {id}));
}

// Writes nothing: the stored row goes to paymentObject again, so the order keeps its trade number,
// channel and amount. Another user's order counts as not found.
QJsonValue orderRepay(ApiCall &call)
{
    auto order = call.db.one(QStringLiteral("SELECT * FROM orders WHERE id = ? AND user_id = ?"),
                             {call.integer(QStringLiteral("order_id")), call.userId()});
    if (!order)
        throw ApiError{-404, QStringLiteral("order not found")};
    if (order->value(QStringLiteral("state")).toInt() != 1)
        throw ApiError{-403, QStringLiteral("the order cannot be paid")};
    return Orders::paymentObject(call.settings, *order);
}

// Looks the order up by trade number instead of id, and reports the state that Orders::complete
// may have changed since the order was made.
QJsonValue orderQuery(ApiCall &call)
{
    auto order = call.db.one(QStringLiteral("SELECT state FROM orders WHERE out_trade_no = ? AND user_id = ?"),
                             {call.required(QStringLiteral("out_trade_no")), call.userId()});
    if (!order)
        throw ApiError{-404, QStringLiteral("order not found")};
    return QJsonObject{{QStringLiteral("state"), order->value(QStringLiteral("state")).toInt()}};
}

QJsonValue couponList(ApiCall &call)
{
    // Without the parameter the list holds all the user's coupons, used and expired ones too; a
    // number other than 1 turns the filter on.
    const bool unfilter = call.integer(QStringLiteral("unfilter"), 1) == 1;
    QJsonArray coupons;
    for (const QVariantMap &row : call.db.all(QStringLiteral("SELECT * FROM coupons WHERE user_id = ? ORDER BY id DESC"), {call.userId()})) {
        // Filtered lists hold only the coupons that can still be used.
        if (!unfilter && couponState(row) != 0)
            continue;
        coupons.append(couponJson(row));
    }
    return coupons;
}

QJsonValue couponCheck(ApiCall &call)
{
    const qint64 seen = call.integer(QStringLiteral("coupon_id"));
    QJsonArray fresh;
    // Starting from the caller's own mark means that an empty result hands the same id back.
    qint64 highest = seen;
    for (const QVariantMap &row : call.db.all(QStringLiteral("SELECT * FROM coupons WHERE user_id = ? AND id > ? ORDER BY id"),
                                              {call.userId(), seen})) {
        // The mark also moves past coupons that cannot be used, so they are not read again next
        // time. With 5 seen, a usable 6 and an expired 7, the answer holds coupon 6 and the id 7.
        highest = std::max(highest, row.value(kId).toLongLong());
        if (couponState(row) == 0)
            fresh.append(couponJson(row));
    }
    return QJsonObject{{QStringLiteral("coupons"), fresh}, {kId, highest}};
}

} // namespace


// Version, module and name together form the path after /api/, so changing one of them moves the
// method for its clients. With Access::Session the server turns away calls without a live session
// before the handler runs.
QList<ApiMethod> commerceMethods()
{
    const QString v1 = QStringLiteral("v1");
    const QString v2 = QStringLiteral("v2");
    return {
        {v2, QStringLiteral("plans"), QStringLiteral("list"), Access::Session, planList},
        {v2, QStringLiteral("plans"), QStringLiteral("compare"), Access::Session, planCompare},
        {v2, QStringLiteral("orders"), QStringLiteral("list"), Access::Session, orderList},
        {v1, QStringLiteral("orders"), QStringLiteral("create"), Access::Session, orderCreate},
        {v1, QStringLiteral("orders"), QStringLiteral("create_upgrade"), Access::Session, orderCreateUpgrade},
        {v1, QStringLiteral("orders"), QStringLiteral("repay"), Access::Session, orderRepay},
        {v1, QStringLiteral("orders"), QStringLiteral("query"), Access::Session, orderQuery},
        {v1, QStringLiteral("coupons"), QStringLiteral("list"), Access::Session, couponList},
        {v1, QStringLiteral("coupons"), QStringLiteral("check"), Access::Session, couponCheck},
    };
}
