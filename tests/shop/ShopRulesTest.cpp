// How coupons are valued and ranked for a plan, how a coupon card reads, and
// which plan type the plans screen shows.
#include "controllers/CouponLook.h"
#include "controllers/PlansController.h"
#include "controllers/RedeemController.h"

#include <gtest/gtest.h>

namespace {

// Feeds tables of hand-made coupons, plans and codes to the static functions of the controllers
// and of CouponLook, and compares the results with literal values. Valuation comes first, then
// ranking, which orders coupons by that value, then the card texts and the choice of plan type.
// Prices and amounts are in hundredths of a yuan, so 3000 reads as 30元 on a card. Every
// time-dependent call receives this constant as its clock, so the expiry dates in the tables keep
// their meaning whatever day the tests run.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0));

// The defaults give an unused coupon with no minimum spend that expires a month after kNow, so a
// row spells out just what it tests. The discount stays text: hundredths of a yuan for type 0, the
// percentage still to be paid for other types. The fixed updatedAt is where the 2026-05-02 on the
// used card comes from.
Coupon coupon(qint64 id, qint64 type, const char *discount, qint64 amount = 0, const char *expiresAt = "2026-07-01 00:00:00",
              qint64 state = 0)
{
    Coupon c;
    c.id = id;
    c.type = type;
    c.state = state;
    c.title = QStringLiteral("券%1").arg(id);
    c.discount = QString::fromUtf8(discount);
    c.amount = amount;
    c.expiresAt = QString::fromUtf8(expiresAt);
    c.updatedAt = QStringLiteral("2026-05-02 08:00:00");
    return c;
}

} // namespace

TEST(CouponValue, EachCouponForAPrice)
{
    // A percentage coupon is worth what it takes off: 85 on 2000 leaves 1700 to pay, so 300, and
    // on 1999 the exact 299.85 becomes 299. A coupon that can't be used gets a negative value
    // instead of zero: its discount minus 100000 for type 0, the negated percentage otherwise. The
    // minimum is inclusive, as 4999 fails and 5000 passes against a minimum of 5000.
    const struct {
        Coupon coupon;
        qint64 price;
        qint64 value;
    } cases[] = {
        {coupon(1, 0, "1000"), 3000, 1000},
        {coupon(2, 0, "1000", 0, "2026-05-31 23:59:59"), 3000, 1000 - 100000},  // expired
        {coupon(3, 1, "85"), 2000, 300},
        {coupon(4, 1, "85"), 1999, 299},                                        // rounded down
        {coupon(5, 1, "100"), 2000, 0},
        {coupon(6, 1, "85", 0, "2026-06-01 11:59:59"), 2000, -85},              // expired percentage
        {coupon(7, 0, "5000"), 3000, 3000},                                     // never more than the price
        {coupon(8, 0, "1000", 5000), 4999, 1000 - 100000},                      // below the minimum
        {coupon(9, 0, "1000", 5000), 5000, 1000},
        {coupon(10, 7, "80", 5000), 4000, -80},                                 // unknown types count as percentage
        {coupon(11, 7, "80"), 4000, 800},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlansController::_calDiscount(c.price, c.coupon, kNow), c.value) << "coupon " << c.coupon.id;
}

TEST(CouponValue, RankingPutsTheBestFirstAndTiesByExpiry)
{
    // At a price of 3000 the values are 500, 300, 1000, 1000, 1000 - 100000, 0 and 2000 - 100000,
    // in list order. The ids run from 1 while list positions run from 0, so mixing up the two
    // would show in the index check below.
    const QList<Coupon> unused{
        coupon(1, 0, "500", 0, "2026-09-01 00:00:00"),
        coupon(2, 1, "90"),                                 // 300 of 3000
        coupon(3, 0, "1000", 0, "2026-08-01 00:00:00"),
        coupon(4, 0, "1000", 0, "2026-06-15 00:00:00"),     // same value, expires first
        coupon(5, 0, "1000", 0, "2026-05-01 00:00:00"),     // expired
        coupon(6, 1, "100"),                                // worth nothing
        coupon(7, 0, "2000", 5000),                         // below its minimum
    };
    const RankCoupons ranked = PlansController::rank(3000, unused, kNow);
    QList<qint64> usable;
    for (const PartCoupon &part : ranked.usable)
        usable << part.id;
    QList<qint64> unusable;
    for (const PartCoupon &part : ranked.unusable)
        unusable << part.id;
    // Coupons 4 and 3 tie at 1000, and the June expiry goes ahead of the August one. A value of
    // exactly 0 isn't enough to be usable, which puts coupon 6 in the other list. That list also
    // runs from high to low: 0, then -98000 for coupon 7, then -99000 for the expired coupon 5.
    EXPECT_EQ(usable, (QList<qint64>{4, 3, 1, 2}));
    EXPECT_EQ(unusable, (QList<qint64>{6, 7, 5}));
    // Positions point back into the unused list.
    EXPECT_EQ(ranked.usable.first().index, 3);
    EXPECT_EQ(ranked.usable.first().discount, 1000);

    EXPECT_TRUE(PlansController::rank(3000, {}, kNow).usable.isEmpty());
}

TEST(CouponLook, CardTexts)
{
    // The usable flag is an input because toMap isn't given a price and can't check the minimum
    // itself. With state 0 and a date still ahead, a false flag yields the "不符合使用條件" text in the
    // disabled tone, as in row 10. Row 4 expires 20 hours after kNow but on the next calendar day
    // and still reads as today. Row 3 shows that a minimum of 5050 is displayed as whole yuan, 50.
    const struct {
        Coupon coupon;
        bool usable;
        const char *value;      // prefix + whole + fraction + unit
        const char *condition;
        const char *state;
        const char *tone;
    } cases[] = {
        {coupon(1, 1, "85"), true, "8.5折", "無門檻", "2026-07-01到期", ""},
        {coupon(2, 1, "80", 3000), true, "8折", "滿30元可用", "2026-07-01到期", ""},
        {coupon(3, 0, "1000", 5050), true, "¥10", "滿50元可用", "2026-07-01到期", ""},
        {coupon(4, 0, "1000", 0, "2026-06-02 08:00:00"), true, "¥10", "無門檻", "今日到期", "error"},
        {coupon(5, 0, "1000", 0, "2026-06-01 08:00:00"), true, "¥10", "無門檻", "已過期", "error"},
        {coupon(6, 0, "1000", 0, "2026-07-01 00:00:00", 1), false, "¥10", "無門檻", "2026-05-02 已使用", ""},
        {coupon(7, 0, "1000", 0, "2026-07-01 00:00:00", 3), false, "¥10", "無門檻", "已失效", ""},
        {coupon(8, 0, "1000", 0, "2026-07-01 00:00:00", 2), false, "¥10", "無門檻", "已過期", ""},
        {coupon(9, 0, "1000", 0, "2026-05-01 00:00:00", 0), false, "¥10", "無門檻", "已過期", ""},
        {coupon(10, 0, "1000", 9000), false, "¥10", "滿90元可用", "不符合使用條件", "disabled"},
    };
    for (const auto &c : cases) {
        const QVariantMap card = CouponLook::toMap(c.coupon, c.usable, kNow);
        // The four parts are joined so that a row can state the visible text, such as "8.5折",
        // without fixing where it is split. A key missing from the map reads as an empty string,
        // so it counts the same as an empty part.
        const QString value = card.value("prefix").toString() + card.value("whole").toString() +
            card.value("fraction").toString() + card.value("unit").toString();
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.coupon.id;
        EXPECT_EQ(card.value("condition").toString(), QString::fromUtf8(c.condition)) << c.coupon.id;
        EXPECT_EQ(card.value("stateText").toString(), QString::fromUtf8(c.state)) << c.coupon.id;
        EXPECT_EQ(card.value("stateTone").toString(), QString::fromUtf8(c.tone)) << c.coupon.id;
    }
}

TEST(PlanTypes, PresentTypesAndTheOneShown)
{
    // Ids follow the position in the list, starting at 1, so two plans of the same type still
    // differ by id.
    const auto plans = [](std::initializer_list<qint64> types) {
        QList<Plan> list;
        for (qint64 type : types) {
            Plan plan;
            plan.id = list.size() + 1;
            plan.type = type;
            list << plan;
        }
        return list;
    };
    // Type 5 is LITE, 1 is PRO and 2 is PREMIUM, and the names come in that order whatever the
    // order of the plans. Duplicates collapse into one entry and the unknown type 7 yields none. A
    // current type that is present is kept; otherwise the rows prefer 1, then 2, then 5, so {5, 2}
    // with current "1" shows "2". With no types the choice is an empty string.
    const struct {
        QList<Plan> plans;
        const char *current;
        const char *names;   // the types in order
        const char *shown;
    } cases[] = {
        {plans({2, 1, 5, 1}), "", "LITE PRO PREMIUM", "1"},
        {plans({5, 2}), "", "LITE PREMIUM", "2"},
        {plans({5}), "1", "LITE", "5"},
        {plans({5, 1, 2}), "5", "LITE PRO PREMIUM", "5"},
        {plans({5, 2}), "1", "LITE PREMIUM", "2"},
        {plans({}), "1", "", ""},
        {plans({7}), "", "", ""},
    };
    for (const auto &c : cases) {
        const QList<QStringList> types = PlansController::typesOf(c.plans);
        QStringList names;
        for (const QStringList &type : types)
            names << type.at(0);
        EXPECT_EQ(names.join(QLatin1Char(' ')), QString::fromUtf8(c.names)) << c.current;
        EXPECT_EQ(PlansController::chooseType(types, QString::fromUtf8(c.current)), QString::fromUtf8(c.shown)) << c.names;
    }
}

TEST(RedeemCode, Pattern)
{
    // An empty result from validate means the code is accepted. Five characters are too few and
    // six are enough. The last row has six characters as well, so it is turned down for not being
    // ASCII letters or digits rather than for its length.
    const struct {
        const char *text;
        bool accepted;
    } cases[] = {{"abc12", false}, {"abc123", true}, {"PRO7DAYS", true}, {"abc 123", false},
                 {"abc-123", false}, {"", false}, {"兌換碼兌換碼", false}};
    for (const auto &c : cases)
        EXPECT_EQ(RedeemController::validate(QString::fromUtf8(c.text)).isEmpty(), c.accepted) << c.text;
}
