// The user plan record: reading the backend's object, the values screens
// derive from it, and the stored text form that survives restarts.
#include "ServiceFixture.h"

#include "settings/SettingKeys.h"
#include "models/UserPlan.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace {

// Text that is not a JSON object gives an empty object without an error, so a typo in a test's
// JSON shows up as missing fields.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Sets the four fields the derived values are tested with; the dates and the rest keep UserPlan's
// defaults.
UserPlan plan(qint64 type, qint64 quota, qint64 used, qint64 state = 0)
{
    UserPlan p;
    p.type = type;
    p.dataQuota = quota;
    p.dataUsed = used;
    p.state = state;
    return p;
}

} // namespace

TEST(UserPlan, DerivedValues)
{
    // The first two values go into the plan; the others are what it must derive from them.
    struct Case {
        qint64 quota, used, available;
        bool exceeded;
        double usedShare;
        bool limited;
    };
    // What is left is the quota minus the use, but not below zero: 500 - 20 gives 480, while 100 -
    // 150 gives 0. The share is not capped, so 150 of 100 is 1.5. The last row is too large for a
    // double to hold exactly, so its remainder is right only in integer arithmetic.
    const Case cases[] = {
        {100, 150, 0, true, 1.5, true},
        {500, 20, 480, false, 0.04, true},
        {100, 100, 0, true, 1.0, true},
        {0, 0, 0, true, 0.0, false},   // no allowance counts as used up
        {0, 30, 0, true, 0.0, false},
        {Q_INT64_C(9000000000000000000), 1, Q_INT64_C(8999999999999999999), false, 1.0 / 9e18, true},
    };
    for (const Case &c : cases) {
        const UserPlan p = plan(1, c.quota, c.used);
        EXPECT_EQ(p.available(), c.available) << c.quota << "/" << c.used;
        EXPECT_EQ(p.isDataExceed(), c.exceeded) << c.quota << "/" << c.used;
        // With a quota of 0 the share is 0.0, so no division by zero may show through, even when
        // data was used.
        EXPECT_DOUBLE_EQ(p.used(), c.usedShare) << c.quota << "/" << c.used;
        EXPECT_EQ(p.hasDataLimit(), c.limited) << c.quota << "/" << c.used;
    }

    // The index in this list is the plan type, so the order matters.
    const QString names[] = {QStringLiteral("免費"), QStringLiteral("PRO"), QStringLiteral("PREMIUM"),
                             QStringLiteral("流量包"), QStringLiteral("試用"), QStringLiteral("LITE")};
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(plan(type, 0, 0).name(), names[type]);
    // A type outside 0 to 5 has no name and is shown as its number.
    EXPECT_EQ(plan(9, 0, 0).name(), QStringLiteral("9"));
}

TEST(UserPlan, ExpiryAndPaidUsers)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    UserPlan pro = plan(1, 0, 0);
    // A plan without an expiry date does not expire by date.
    EXPECT_FALSE(pro.hasExpired());
    EXPECT_TRUE(pro.curPayedUser());
    pro.expiresAt = now.addSecs(3600);
    EXPECT_FALSE(pro.hasExpired());
    // One second in the past is enough, since the clock can only have moved on by the time
    // hasExpired() compares.
    pro.expiresAt = now.addSecs(-1);
    EXPECT_TRUE(pro.hasExpired());
    // Type 1 alone does not make a paying user: once the plan has expired, the answer turns to
    // false.
    EXPECT_FALSE(pro.curPayedUser());

    EXPECT_TRUE(plan(1, 0, 0, 2).hasExpired()) << "state 2 is expired whatever the date";
    for (qint64 type : {2, 5})
        EXPECT_TRUE(plan(type, 0, 0).curPayedUser()) << type;
    // Free, data pack and trial plans do not count as paid, and neither does an unknown type such
    // as 9.
    for (qint64 type : {0, 3, 4, 9})
        EXPECT_FALSE(plan(type, 0, 0).curPayedUser()) << type;
}

TEST(UserPlan, ReadsTheBackendObject)
{
    const UserPlan p = UserPlan::create(object(R"({"type": 1, "duration": 2592000, "dataQuota": 500, "dataUsed": 20,
        "maxDevices": 3, "expiresAt": "2025-02-01T08:00:00+08:00", "state": 0})"));
    // The fields are type, duration, quota, used, devices, next reset, expiry and state. 08:00 at
    // +08:00 is midnight UTC, hence the Z form, and the reset date missing from the object becomes
    // "null".
    EXPECT_EQ(p.toString(), QStringLiteral("1|2592000|500|20|3|null|2025-02-01 00:00:00.000Z|0"));

    // Amounts beyond double precision stay exact; a fraction is cut off.
    const UserPlan big = UserPlan::create(object(R"({"type": 2, "duration": -1, "dataQuota": 9007199254740993,
        "dataUsed": 1536.9, "maxDevices": 5, "dataNextResetAt": "not a date", "expiresAt": null, "state": 2})"));
    // This is 2^53 + 1. Read through a double it would come out as 9007199254740992.
    EXPECT_EQ(big.dataQuota, Q_INT64_C(9007199254740993));
    EXPECT_EQ(big.dataUsed, 1536);
    // A date that cannot be read counts as no date and does not fail the record, unlike a bad
    // number.
    EXPECT_FALSE(big.dataNextResetAt.has_value());
    EXPECT_FALSE(big.expiresAt.has_value());

    // In turn: no type, a fractional type, a quota given as text, and no state. A fraction is cut
    // off for dataUsed above, but is an error for the type.
    for (const char *json : {R"({"duration": 1, "dataQuota": 1, "dataUsed": 0, "maxDevices": 1, "state": 0})",
                             R"({"type": 1.5, "duration": 1, "dataQuota": 1, "dataUsed": 0, "maxDevices": 1, "state": 0})",
                             R"({"type": 1, "duration": 1, "dataQuota": "1", "dataUsed": 0, "maxDevices": 1, "state": 0})",
                             R"({"type": 1, "duration": 1, "dataQuota": 1, "dataUsed": 0, "maxDevices": 1})"}) {
        EXPECT_THROW(UserPlan::create(object(json)), std::runtime_error) << json;
    }
}

TEST(UserPlan, StoredTextRoundTripsAndRejectsOtherForms)
{
    UserPlan p = plan(4, 1073741824, 52428800);
    p.duration = 259200;
    p.maxDevices = 2;
    // One date is in UTC and the other in local time on purpose: the stored text marks the first
    // with a Z and leaves the second bare, and reading it back depends on that mark.
    p.dataNextResetAt = QDateTime(QDate(2026, 12, 24), QTime(13, 5, 9, 120), Qt::UTC);
    p.expiresAt = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    const QString text = p.toString();
    EXPECT_EQ(text, QStringLiteral("4|259200|1073741824|52428800|2|2026-12-24 13:05:09.120Z|2026-12-31 23:59:59.999|0"));
    const auto back = UserPlan::parseStored(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, p);
    // QDateTime compares equal when two values name the same instant, so the local time spec has
    // to be checked on its own.
    EXPECT_EQ(back->expiresAt->timeSpec(), Qt::LocalTime);

    const auto noDates = UserPlan::parseStored(QStringLiteral("1|30|100|0|3|null|null|0"));
    ASSERT_TRUE(noDates.has_value());
    EXPECT_EQ(noDates->type, 1);
    EXPECT_FALSE(noDates->expiresAt.has_value());
    EXPECT_TRUE(UserPlan::parseStored(QStringLiteral("1|30|100|0|3|||0")).has_value()) << "empty dates are none";

    // These give no plan but do not throw: an empty text, seven fields, nine fields, and a full
    // record whose state is 2, which means expired.
    for (const char *text : {"", "1|30|100|0|3|null|null", "1|30|100|0|3|null|null|0|0", "1|30|100|0|3|null|null|2"})
        EXPECT_FALSE(UserPlan::parseStored(QString::fromLatin1(text)).has_value()) << text;
    // The number of fields is right here, but one of them is not a whole number, and that throws.
    // "1e3" is refused as well, although it could be read as 1000.
    for (const char *text : {"x|30|100|0|3|null|null|0", "1|30|1e3|0|3|null|null|0", "1|30|100|0|3|null|null|zero"})
        EXPECT_THROW(UserPlan::parseStored(QString::fromLatin1(text)), std::invalid_argument) << text;
}

TEST(UserPlan, LenientDateTimes)
{
    const QDateTime utc(QDate(2025, 2, 1), QTime(0, 0), Qt::UTC);
    // All six name the same instant. 01:30 at +01:30 is 00:00 UTC, and 19:00 on 31 January at
    // -0500 is five hours earlier than 00:00 UTC on 1 February. Whatever the offset, the result is
    // given in UTC.
    for (const char *text : {"2025-02-01T00:00:00Z", "2025-02-01 00:00:00.000Z", "2025-02-01T00:00Z",
                             "2025-02-01T01:30:00+01:30", "2025-01-31T19:00:00-0500", "2025-02-01T00:00:00.000000z"}) {
        const auto parsed = UserPlan::parseDateTime(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, utc) << text;
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << text;
    }
    const auto local = UserPlan::parseDateTime(QStringLiteral("2025-02-01"));
    ASSERT_TRUE(local.has_value());
    // Without a zone in the text the time is taken as local, as in the stored form.
    EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
    // Month 13, 30 February and hour 25 are refused and not rolled over to a later date; a plus
    // sign without digits is no offset.
    for (const char *text : {"", "yesterday", "2025-13-01", "2025-02-30T00:00:00Z", "2025-02-01T25:00:00Z", "2025-02-01T00:00:00+"})
        EXPECT_FALSE(UserPlan::parseDateTime(QString::fromLatin1(text)).has_value()) << text;
}

TEST(UserPlan, FromStorageReadsTheSignedInUsersPlan)
{
    auto &settings = ensureSettingsAndSession();
    // The user has to be signed in before the plan is written, because user settings are kept
    // under the current user.
    test::await(SessionService::instance().setToken(QStringLiteral("t"), 41));
    test::await(settings.setUserString(QLatin1String(SettingKeys::kCurrentPlan), QStringLiteral("2|30|100|0|3|null|null|0")));
    ASSERT_TRUE(UserPlan::fromStorage().has_value());
    EXPECT_EQ(UserPlan::fromStorage()->type, 2);

    // Another user on this machine has no stored plan.
    test::await(SessionService::instance().setToken(QStringLiteral("t"), 42));
    // The token is the same "t" as before, so it is the user id, 42 instead of 41, that separates
    // the stored plans.
    EXPECT_FALSE(UserPlan::fromStorage().has_value());
}
