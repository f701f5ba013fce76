/*
 * Loads coupons, payment channels and plans, values the coupons against each plan, and shapes the
 * outcome into maps for the view. _load() fills m_plans, then _adjustCoupons() derives
 * m_rankCoupons from it, keyed by plan id; cards, sheet and coupon lists all read that map.
 * preBuy() sets the coupon index that sheet() relies on, and buy() starts a detached coroutine
 * that creates the order and opens the payment. Ranked entries point into CouponsController's list
 * by index, so a ranking fits only the list it was made from.
 */
#include "controllers/PlansController.h"

#include "controllers/CouponLook.h"
#include "controllers/CouponsController.h"
#include "controllers/HomeController.h"
#include "controllers/OrderPayment.h"
#include "kit/LoadingDialog.h"
#include "kit/Messenger.h"
#include "rpc/OrderProxy.h"
#include "rpc/PlanProxy.h"
#include "rpc/SystemProxy.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Formatting.h"
#include "util/Logging.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString kLite = QStringLiteral("5");
const QString kPro = QStringLiteral("1");
const QString kPremium = QStringLiteral("2");

// The price per 30 days after the total, for plans longer than a month.
QString withMonthly(qint64 price, qint64 validity)
{
    QString text = toCurrency(price);
    // Multiplying before the integer division keeps precision: 30000 for 90 days gives 30000 * 30
    // / 90 = 10000 a month. The condition also rules out a division by zero.
    if (validity > 30)
        text += QStringLiteral("   ") + toCurrency(price * 30 / validity) + QStringLiteral("/月");
    return text;
}

} // namespace

PlansController::PlansController(QObject *parent) : QObject(parent) {}

PlansController *PlansController::find()
{
    return ServiceRegistry::instance().find<PlansController>();
}

qint64 PlansController::_calDiscount(qint64 price, const Coupon &coupon, const QDateTime &now)
{
    const qint64 d = coupon.discount.trimmed().toLongLong();
    const bool percent = CouponLook::isPercentage(coupon);
    // An inapplicable coupon gets a negative value that still sorts: a percentage coupon with d =
    // 80 gives -80, a fixed one with d = 500 gives -99500. Percentage coupons thus normally lead
    // the unusable group, and within each kind the more generous coupon comes first. This relies
    // on fixed values not exceeding 100000.
    if (CouponLook::hasExpired(coupon, now) || price < coupon.amount)
        return percent ? -d : d - 100000;
    // d is the share still to be paid, not the cut: d = 80 on a price of 10000 takes off 20 *
    // 10000 / 100 = 2000.
    if (percent)
        return (100 - d) * price / 100;
    // Capped at the price so that a large fixed coupon cannot push the total below zero.
    return std::min(d, price);
}

RankCoupons PlansController::rank(qint64 price, const QList<Coupon> &coupons, const QDateTime &now)
{
    // Each entry records its position in the incoming list, because sorting loses it and
    // usableCoupons() and unusableCoupons() look the coupon up by it.
    QList<PartCoupon> parts;
    for (int i = 0; i < coupons.size(); ++i)
        parts.append(PartCoupon{i, coupons[i].id, coupons[i].expiresAt, _calDiscount(price, coupons[i], now)});
    // The stable sort keeps coupons with equal value and equal expiry in their incoming order.
    std::stable_sort(parts.begin(), parts.end(), [](const PartCoupon &a, const PartCoupon &b) {
        if (a.discount != b.discount)
            return a.discount > b.discount;
        return a.expiresAt < b.expiresAt;
    });
    RankCoupons ranked;
    // One pass over the sorted list fills both groups, so each stays sorted. A coupon worth 0
    // counts as unusable.
    for (const PartCoupon &part : parts)
        (part.discount < 1 ? ranked.unusable : ranked.usable).append(part);
    return ranked;
}

QList<QStringList> PlansController::typesOf(const QList<Plan> &plans)
{
    const auto has = [&](qint64 type) {
        return std::any_of(plans.begin(), plans.end(), [type](const Plan &p) { return p.type == type; });
    };
    // The sequence of these checks fixes the order of the result, whatever the order of the plans.
    // A plan of another type adds no entry.
    QList<QStringList> types;
    if (has(5))
        types.append({QStringLiteral("LITE"), kLite});
    if (has(1))
        types.append({QStringLiteral("PRO"), kPro});
    if (has(2))
        types.append({QStringLiteral("PREMIUM"), kPremium});
    return types;
}

QString PlansController::chooseType(const QList<QStringList> &types, const QString &current)
{
    if (types.isEmpty())
        return QString();
    if (types.size() == 1)
        return types.first().at(1);
    // The type already shown wins if it is still on sale, then pro, premium and lite. With LITE
    // and PREMIUM present and no current type, "1" finds no match and "2" is returned.
    for (const QString &code : {current, kPro, kPremium, kLite}) {
        if (code.isEmpty())
            continue;
        for (const QStringList &type : types) {
            if (type.at(1) == code)
                return code;
        }
    }
    return types.first().at(1);
}

QVariantList PlansController::plansVariant() const
{
    QVariantList list;
    for (const Plan &plan : m_plans) {
        // value() returns an empty ranking for a plan without an entry, so its card simply shows
        // no coupon.
        const RankCoupons ranked = m_rankCoupons.value(plan.id);
        const bool hasCoupon = !ranked.usable.isEmpty();
        QVariantMap card{
            {QStringLiteral("id"), plan.id},
            {QStringLiteral("type"), plan.type},
            {QStringLiteral("typeCode"), QString::number(plan.type)},
            {QStringLiteral("name"), plan.name},
            {QStringLiteral("title"), plan.name + QStringLiteral(" - ") + QString::number(plan.validity) + QStringLiteral("天")},
            {QStringLiteral("priceLine"), withMonthly(plan.price, plan.validity)},
            {QStringLiteral("hasCoupon"), hasCoupon},
        };
        if (hasCoupon) {
            // The usable list is sorted, so the card shows the largest reduction, independent of
            // the coupon chosen on the sheet.
            const qint64 value = ranked.usable.first().discount;
            card.insert(QStringLiteral("discountedLine"), withMonthly(plan.price - value, plan.validity));
            card.insert(QStringLiteral("reducedText"), QStringLiteral("已減") + toCurrency(value));
        }
        QString features;
        if (plan.type != 5)
            features = QStringLiteral("贈送%1GB高速流量/月\n").arg(plan.dataQuota);
        features += QStringLiteral("%1台設備").arg(plan.maxDevices);
        card.insert(QStringLiteral("features"), features);
        // The labels come as one optional string separated by spaces; a missing string gives an
        // empty list, and repeated spaces give no blank labels.
        card.insert(QStringLiteral("labels"), plan.label.value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts));
        list.append(card);
    }
    return list;
}

void PlansController::setChannelIndex(int index)
{
    if (index == m_channelIndex)
        return;
    m_channelIndex = index;
    Q_EMIT channelIndexChanged();
}

void PlansController::setCouponIndex(int index)
{
    if (index == m_couponIndex)
        return;
    m_couponIndex = index;
    Q_EMIT couponIndexChanged();
}

void PlansController::setPlanType(const QString &type)
{
    if (type == m_planType)
        return;
    m_planType = type;
    Q_EMIT planTypeChanged();
}

QVariantList PlansController::planTypesVariant() const
{
    QVariantList list;
    for (const QStringList &type : m_planTypes)
        list.append(QVariant(type));
    return list;
}

void PlansController::setReloading(bool reloading)
{
    if (reloading == m_reloading)
        return;
    m_reloading = reloading;
    Q_EMIT reloadingChanged();
}

QCoro::Task<bool> PlansController::_load(bool force)
{
    // This object may be destroyed during any of the awaits below. No member is touched until the
    // weak pointer has been checked after the last one.
    QPointer<PlansController> self(this);
    // The coupons must be in place before _adjustCoupons() runs, since it ranks what
    // CouponsController holds at that moment.
    if (CouponsController *coupons = CouponsController::find())
        co_await coupons->loadAll(force, 0);
    // Both results stay in locals until the last fetch is done, so an exception from either leaves
    // the previous channels and plans untouched.
    const QStringList found = co_await SystemProxy::instance().paymentChannels(force);
    const QList<Plan> plans = co_await PlanProxy::instance().list(force);
    if (!self)
        co_return false;
    m_plans = plans;
    m_channels = found;
    Q_EMIT channelsChanged();
    // Each load with channels goes back to the first one. Without channels the index keeps its old
    // value, and _buy() stops before using it.
    if (!m_channels.isEmpty())
        setChannelIndex(0);
    m_planTypes = typesOf(m_plans);
    setPlanType(chooseType(m_planTypes, m_planType));
    // The ranking must precede plansChanged: that signal makes the view call plansVariant(), which
    // reads m_rankCoupons for the new plans.
    _adjustCoupons();
    Q_EMIT plansChanged();
    co_return false;
}

AsyncResult PlansController::load(bool force)
{
    return AsyncResult::of(_load(force));
}

QCoro::Task<void> PlansController::reloadData()
{
    QPointer<PlansController> self(this);
    setReloading(true);
    // The flag has to drop on failure as well, or the view would stay in its reloading state. The
    // exception is then passed on to the caller.
    try {
        co_await _load(true);
    } catch (...) {
        if (self)
            self->setReloading(false);
        throw;
    }
    if (self)
        setReloading(false);
}

void PlansController::_adjustCoupons()
{
    const CouponsController *coupons = CouponsController::find();
    const QList<Coupon> unused = coupons ? coupons->coupons() : QList<Coupon>();
    // One timestamp serves all plans, so a coupon expiring during the loop is judged alike for
    // each of them.
    const QDateTime now = QDateTime::currentDateTime();
    // Starting from empty removes entries for plans that are no longer listed.
    m_rankCoupons.clear();
    for (const Plan &plan : m_plans)
        m_rankCoupons.insert(plan.id, rank(plan.price, unused, now));
}

std::optional<Plan> PlansController::planById(qint64 id) const
{
    for (const Plan &plan : m_plans) {
        if (plan.id == id)
            return plan;
    }
    return std::nullopt;
}

qint64 PlansController::chosenValue(qint64 planId) const
{
    const RankCoupons ranked = m_rankCoupons.value(planId);
    // The coupon index is shared by all plans, so it is checked against this plan's own list; -1
    // or an index past the end means no coupon.
    if (m_couponIndex >= 0 && m_couponIndex < ranked.usable.size())
        return ranked.usable.at(m_couponIndex).discount;
    return 0;
}

void PlansController::preBuy(qint64 planId)
{
    // Overwrites the choice left by another plan's sheet, whose index would point to a different
    // coupon here.
    setCouponIndex(m_rankCoupons.value(planId).usable.isEmpty() ? -1 : 0);
}

QVariantMap PlansController::sheet(qint64 planId) const
{
    const RankCoupons ranked = m_rankCoupons.value(planId);
    const std::optional<Plan> plan = planById(planId);
    QString text;
    QString tone;
    qint64 couponId = 0;
    // Three states are told apart: no usable coupon, one chosen, and some usable but none chosen.
    // The last shows only their number and leaves the tone empty and the id 0.
    if (ranked.usable.isEmpty()) {
        text = QStringLiteral("無可用");
        tone = QStringLiteral("disabled");
    } else if (m_couponIndex >= 0 && m_couponIndex < ranked.usable.size()) {
        text = QStringLiteral("-¥") + s2Y(ranked.usable.at(m_couponIndex).discount);
        tone = QStringLiteral("error");
        couponId = ranked.usable.at(m_couponIndex).id;
    } else {
        text = QStringLiteral("%1張可用").arg(ranked.usable.size());
    }
    // A price of 5000 with a chosen coupon worth 800 passes 4200 to s2Y(). An unknown plan counts
    // as price 0.
    return {{QStringLiteral("couponText"), text},
            {QStringLiteral("couponTone"), tone},
            {QStringLiteral("price"), s2Y((plan ? plan->price : 0) - chosenValue(planId))},
            {QStringLiteral("couponId"), couponId}};
}

QVariantList PlansController::usableCoupons(qint64 planId) const
{
    const CouponsController *coupons = CouponsController::find();
    const QDateTime now = QDateTime::currentDateTime();
    QVariantList list;
    for (const PartCoupon &part : m_rankCoupons.value(planId).usable) {
        // The coupon list can shrink after the ranking was made, so an index past its end is
        // skipped.
        if (coupons && part.index < coupons->coupons().size())
            list.append(CouponLook::toMap(coupons->coupons().at(part.index), true, now));
    }
    return list;
}

QVariantList PlansController::unusableCoupons(qint64 planId) const
{
    const CouponsController *coupons = CouponsController::find();
    const QDateTime now = QDateTime::currentDateTime();
    QVariantList list;
    for (const PartCoupon &part : m_rankCoupons.value(planId).unusable) {
        if (coupons && part.index < coupons->coupons().size())
            list.append(CouponLook::toMap(coupons->coupons().at(part.index), false, now));
    }
    return list;
}

bool PlansController::compareWanted() const
{
    const HomeController *home = HomeController::find();
    // An unset flag counts as not yet compared. While the home screen has no rows the answer is
    // false and the flag stays as it is, so the page can still open later.
    return !SettingService::instance().getBool(QLatin1String(SettingKeys::kPlanCompared)).value_or(false) && home &&
        !home->planCompare().isEmpty();
}

QVariantList PlansController::compareRows() const
{
    const HomeController *home = HomeController::find();
    return home ? home->planCompareVariant() : QVariantList();
}

void PlansController::markCompared()
{
    SettingService::instance().setBool(QLatin1String(SettingKeys::kPlanCompared), true);
}

void PlansController::buy(qint64 planId, qint64 couponId)
{
    const std::optional<Plan> plan = planById(planId);
    if (!plan)
        return;
    // The lambda captures nothing because the closure is a temporary that dies with this statement
    // while the coroutine may still be suspended. Its parameters live in the coroutine frame, so
    // everything it needs is passed that way.
    [](QPointer<PlansController> self, Plan p, qint64 coupon) -> QCoro::Task<void> {
        // The returned task is not awaited, so an exception has to be caught here to be noticed.
        try {
            if (self)
                co_await self->_buy(std::move(p), coupon);
        } catch (const std::exception &error) {
            qCWarning(lcApp) << "buying failed:" << error.what();
        }
    }(this, *plan, couponId);
}

QCoro::Task<QJsonObject> PlansController::_createOrder(qint64 planId, qint64 couponId, QString channel)
{
    auto call = OrderProxy::instance().create(planId, couponId, channel);
    QList<qint64> codes{-400, -404};
    co_return co_await OrderPayment::withErrorCodes(std::move(call), std::move(codes));
}

QCoro::Task<void> PlansController::_buy(Plan plan, qint64 couponId)
{
    QPointer<PlansController> self(this);
    if (m_channels.isEmpty()) {
        Messenger::instance().show(QString::fromUtf8(OrderPayment::kNoChannel));
        co_return;
    }
    const bool goOn = co_await OrderPayment::disconnectFirst();
    if (!goOn || !self)
        co_return;
    // The index may be -1 or come from a longer, earlier list. With two channels, 3 becomes 1 and
    // -1 becomes 0.
    const int channelIndex = std::clamp(m_channelIndex, 0, int(m_channels.size()) - 1);
    const QString channel = m_channels.at(channelIndex);
    // Copied now because the message after the next await needs the count, and this object may be
    // gone by then.
    const int channelCount = int(m_channels.size());
    const std::optional<QJsonObject> result =
        co_await LoadingDialog::show(_createOrder(plan.id, couponId, channel), QString::fromUtf8(OrderPayment::kCreating));
    if (!result)
        co_return;
    const QString error = result->value(QStringLiteral("error")).toString();
    if (error == QLatin1String("-400")) {
        Messenger::instance().show(OrderPayment::channelRefused(channelCount));
        co_return;
    }
    if (error == QLatin1String("-404")) {
        Messenger::instance().show(QString::fromUtf8(kGone));
        // The plans or coupons on display are out of date, so a forced reload replaces them.
        if (self)
            co_await self->reloadData();
        co_return;
    }
    // No check of self is needed: only the result and the plan copy held by this coroutine are
    // used.
    OrderPayment::open(*result, plan.name, plan.price);
}
