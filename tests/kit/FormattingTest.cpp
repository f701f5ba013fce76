/*
 * Pins down the exact texts produced for sizes, durations, dates and money, and how link addresses
 * are sorted into routes and web addresses. Most tests walk a table of inputs and expected
 * results, and those loops print the input on a failure, so a new case is normally just a new row.
 * The tests use no fixture or window, and no state passes between them.
 */
#include "util/Formatting.h"
#include "util/Links.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

// Being 64 bits wide, it keeps products such as 1100 * 1024 * MB from overflowing an int.
constexpr qint64 MB = 1048576;

} // namespace

TEST(Formatting, HumanSizes)
{
    // A total of 0 stands for a size without a total: whole MB are cut down, and GB drop a zero
    // decimal (1536 MB is "1.5GB", 1024 MB is "1GB"). With a total there is always one decimal, so
    // 2048 MB reads "2.0GB". 3 GB and 300 MB is 3.29 GB and reads "3.3GB", yet 99.999 GB of 100
    // stays at "99.9GB".
    const struct {
        qint64 bytes;
        qint64 total;
        const char *text;
    } cases[] = {
        {MB - 1, 0, "0MB"},
        {512 * MB, 0, "512MB"},
        {1023 * MB + MB - 1, 0, "1023MB"},
        {1024 * MB, 0, "1GB"},
        {1536 * MB, 0, "1.5GB"},
        {1100 * 1024 * MB, 0, "1100GB"},
        {1000 * 1024 * MB, 0, "1000GB"},
        // Just under a total never reads as the total itself.
        {102399 * MB, 102400 * MB, "99.9GB"},
        // Less than one MB left counts as used up.
        {102400 * MB - 10, 102400 * MB, "100.0GB"},
        {2048 * MB, 4096 * MB, "2.0GB"},
        {3 * 1024 * MB + 300 * MB, 10 * 1024 * MB, "3.3GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toHumanSize(c.bytes, c.total).toStdString(), c.text) << c.bytes << " of " << c.total;
}

TEST(Formatting, HumanDurations)
{
    // The largest unit that fits is used and the rest is cut off, not rounded: 3 × 24 + 5 = 77
    // hours gives 3 days. Minutes are the smallest unit, so 30 seconds gives 0 minutes.
    const struct {
        milliseconds duration;
        const char *number;
        const char *unit;
    } cases[] = {
        {hours(23) + minutes(59), "23", "小時"},
        {minutes(59), "59", "分鐘"},
        {hours(25), "1", "天"},
        {hours(1), "1", "小時"},
        {seconds(30), "0", "分鐘"},
        {hours(24 * 3 + 5), "3", "天"},
    };
    for (const auto &c : cases) {
        const QStringList parts = toHumanParts(c.duration);
        // Stops the test here, because indexing a shorter list below would be out of range.
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0].toStdString(), c.number) << c.duration.count();
        EXPECT_EQ(parts[1].toStdString(), c.unit) << c.duration.count();
        EXPECT_EQ(toHuman(c.duration), parts.join(QString()));
    }
}

TEST(Formatting, LocalDateTime)
{
    const QDateTime local(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(toLocalString(local), QStringLiteral("2026-03-04 05:06:07"));
    // The same instant given in UTC must be converted back to local time; printing its own fields
    // would be off by the zone's offset.
    EXPECT_EQ(toLocalString(local.toUTC()), QStringLiteral("2026-03-04 05:06:07"));
}

TEST(Formatting, Money)
{
    // Amounts are whole hundredths. Only the currency text has the sign and the thousands
    // separators.
    const struct {
        qint64 hundredths;
        const char *currency;
        const char *units;
    } cases[] = {
        {1990, "$19.90", "19.90"},
        {0, "$0.00", "0.00"},
        {5, "$0.05", "0.05"},
        {3000, "$30.00", "30.00"},
        {123456789, "$1,234,567.89", "1234567.89"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(toCurrency(c.hundredths).toStdString(), c.currency) << c.hundredths;
        EXPECT_EQ(s2Y(c.hundredths).toStdString(), c.units) << c.hundredths;
    }
    // A decimal text becomes whole units, rounded.
    const struct {
        // The text overload drops the decimals: "2050" is 20.50 and becomes "21", "2049" is 20.49
        // and becomes "20". Empty text counts as zero.
        const char *text;
        const char *units;
    } texts[] = {{"1000", "10"}, {"2050", "21"}, {"2049", "20"}, {"5", "0"}, {"", "0"}};
    for (const auto &t : texts)
        EXPECT_EQ(s2Y(QString::fromUtf8(t.text)).toStdString(), t.units) << t.text;
}

TEST(Links, RoutesAndAddresses)
{
    const struct {
        const char *url;
        bool route;
        const char *routeName;  // nullptr: none
        bool http;
        bool secure;
    } cases[] = {
        {"tiro:///personal/coupons", true, "/personal/coupons", false, false},
        {"tiro:///support/tickets/detail?id=42&x=a%20b", true, "/support/tickets/detail?id=42&x=a%20b", false, false},
        {"https://api.tiro.test", false, nullptr, true, false},
        {"http://front.tiro.test/0123abcd", false, nullptr, true, true},
        {"ftp://files.tiro.test/x", false, nullptr, false, true},
        {"https:///no-host", false, nullptr, false, false},
        {"not a url at all", false, nullptr, false, false},
        {"http://[::1", false, nullptr, false, false},
        {"", false, nullptr, false, false},
    };
    for (const auto &c : cases) {
        const QString url = QString::fromUtf8(c.url);
        EXPECT_EQ(isRouteUrl(url), c.route) << c.url;
        // Comparing optionals keeps "no route" apart from a route that is empty. The query stays
        // in the route with its escapes untouched, as in x=a%20b.
        EXPECT_EQ(routeOfUrl(url), c.routeName ? std::optional<QString>(QString::fromUtf8(c.routeName)) : std::nullopt)
            << c.url;
        EXPECT_EQ(isHttpUrl(url), c.http) << c.url;
        EXPECT_EQ(isSecureUrl(url), c.secure) << c.url;
    }
}
