// ssr:// parsing and the validity clock.
#include "proxy/Profile.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// Base64 without padding, in the URL-safe alphabet unless told otherwise.
QString b64(const QByteArray &bytes, bool standard = false)
{
    // The padding is left off, as in "cHc" for "pw", so the parser has to add it back before
    // decoding.
    auto options = (standard ? QByteArray::Base64Encoding : QByteArray::Base64UrlEncoding)
        | QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(bytes.toBase64(options));
}

// The flag picks the alphabet of the outer layer only. Values inside the body were encoded before
// and stay as they are, so a password is encoded twice.
QString ssr(const QByteArray &body, bool standard = false)
{
    return QStringLiteral("ssr://") + b64(body, standard);
}

// host:port:protocol:method:obfs:password/?query
QByteArray body(const QByteArray &head, const QByteArray &password, const QByteArray &query)
{
    // The URL-safe alphabet has no "/", so the slash written here is the only one unless the head
    // or query brings its own.
    return head + ":" + b64(password).toLatin1() + "/?" + query;
}

// Five of the six fields; body() adds the password as the sixth. The checks on port, protocol,
// method and obfs below repeat these values, so a row that parses must keep everything after the
// host.
const QByteArray kHead = "node.example:8388:auth_aes128_md5:aes-256-cfb:tls1.2_ticket_auth";

// The fields after "parses" have defaults so that a rejected row can stop there.
struct Case {
    const char *name;
    QString text;
    bool parses;
    // Expected when it parses.
    QString host = {};
    QString password = {};
    QString protoparam = {};
    QString obfsparam = {};
    qint64 lifetime = 0;
};

} // namespace

TEST(Profile, ParsesAndRejects)
{
    // Each value is Base64, even the number of seconds, which hides the colon in "32:abc" from the
    // split into fields. Remark and group have no expected value in the table, but they still have
    // to decode.
    const QByteArray fullQuery = "protoparam=" + b64("32:abc").toLatin1() + "&obfsparam=" + b64("cdn.example").toLatin1()
        + "&remark=" + b64("Tokyo 1").toLatin1() + "&duration=" + b64("3600").toLatin1() + "&group=" + b64("g").toLatin1();
    // Password bytes chosen so that the standard alphabet needs "/" and "+".
    const QByteArray slashy("\xff\xff\xfe\xfb\xef", 5);

    // The head must split into exactly six fields: "::1" as host gives eight. Exactly one slash is
    // allowed, with something after it. The slashy password is "///+++8" in the standard alphabet,
    // so its own slashes break the body, while "___---8" is fine. "%3D%3d" turns into "==", the
    // padding that "YS5iYw" needs. A plus in a value becomes a space, so "++8" no longer decodes.
    // The long duration does not fit in 64 bits.
    const Case cases[] = {
        {"all fields", ssr(body(kHead, "s3cret", fullQuery)), true, "node.example", "s3cret", "32:abc", "cdn.example", 3600},
        {"defaults", ssr(body(kHead, "pw", "")), true, "node.example", "pw", "", "", 0},
        {"unknown keys and empty pairs are ignored", ssr(body(kHead, "pw", "&&x=1&y")), true, "node.example", "pw", "", "", 0},
        {"later duplicate key wins", ssr(body(kHead, "pw", "duration=" + b64("10").toLatin1() + "&duration=" + b64("20").toLatin1())),
         true, "node.example", "pw", "", "", 20},
        {"percent escapes in values", ssr(body(kHead, "pw", "obfsparam=" + b64("a.bc").toLatin1() + "%3D%3d")),
         true, "node.example", "pw", "", "a.bc", 0},
        // "~~~" encodes as "fn5+" in the standard alphabet.
        {"body in the standard alphabet", ssr(body("~~~" + kHead.mid(kHead.indexOf(':')), slashy, "obfsparam=" + b64("\xfb\xff").toLatin1()), true),
         true, "~~~", QString::fromLatin1(slashy), "", QString::fromLatin1("\xfb\xff"), 0},
        {"non-ASCII comes out one character per byte", ssr(body(kHead, "p\xc3\xa9", "")),
         true, "node.example", QString::fromLatin1("p\xc3\xa9"), "", "", 0},
        {"negative duration is a number", ssr(body(kHead, "pw", "duration=" + b64("-5").toLatin1())), true, "node.example", "pw", "", "", -5},
        {"question mark is only dropped, not checked", ssr(kHead + ":" + b64("pw").toLatin1() + "/#"), true, "node.example", "pw", "", "", 0},

        {"scheme is case-sensitive", QStringLiteral("SSR://") + b64(body(kHead, "pw", "")), false},
        {"other scheme", QStringLiteral("ss://") + b64(body(kHead, "pw", "")), false},
        {"empty text", QString(), false},
        {"only the scheme", QStringLiteral("ssr://"), false},
        {"body is not Base64", QStringLiteral("ssr://!!!!"), false},
        {"body with a stray character", ssr(body(kHead, "pw", "")) + QStringLiteral("*"), false},
        {"body with a character outside Latin-1", ssr(body(kHead, "pw", "")) + QStringLiteral("\u4e2d"), false},
        {"no slash", ssr(kHead + ":" + b64("pw").toLatin1()), false},
        {"second slash", ssr(kHead + ":" + b64("pw").toLatin1() + "/?a=b/c"), false},
        {"slash inside a standard-alphabet password", ssr(kHead + ":" + b64(slashy, true).toLatin1() + "/?"), false},
        {"empty second piece", ssr(kHead + ":" + b64("pw").toLatin1() + "/"), false},
        {"IPv6 host", ssr(body("::1:8388:origin:aes-256-cfb:plain", "pw", "")), false},
        {"five fields", ssr(body("h:1:origin:aes-256-cfb", "pw", "")), false},
        {"password is not Base64", ssr(kHead + ":p@ss/?"), false},
        {"bad Base64 remark fails the whole profile", ssr(body(kHead, "pw", "remark=***")), false},
        {"plus in a value reads as a space", ssr(body(kHead, "pw", "remark=" + b64("\xfb\xef", true).toLatin1())), false},
        {"broken percent escape", ssr(body(kHead, "pw", "remark=%zz")), false},
        {"duration is not an integer", ssr(body(kHead, "pw", "duration=" + b64("1h").toLatin1())), false},
        {"duration is empty", ssr(body(kHead, "pw", "duration=")), false},
        {"duration overflows", ssr(body(kHead, "pw", "duration=" + b64("99999999999999999999").toLatin1())), false},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto profile = Profile::parse(c.text);
        // Rejected rows end after this check. For the others it guarantees a profile before its
        // fields are read.
        ASSERT_EQ(profile.has_value(), c.parses) << qPrintable(c.text);
        if (!profile)
            continue;
        // The link is kept exactly as given, not rebuilt from the fields.
        EXPECT_EQ(profile->uri, c.text);
        EXPECT_EQ(profile->host, c.host);
        EXPECT_EQ(profile->port, QStringLiteral("8388"));
        EXPECT_EQ(profile->protocol, QStringLiteral("auth_aes128_md5"));
        EXPECT_EQ(profile->method, QStringLiteral("aes-256-cfb"));
        EXPECT_EQ(profile->obfs, QStringLiteral("tls1.2_ticket_auth"));
        EXPECT_EQ(profile->password, c.password);
        EXPECT_EQ(profile->protoparam, c.protoparam);
        EXPECT_EQ(profile->obfsparam, c.obfsparam);
        EXPECT_EQ(profile->lifetime, c.lifetime);
        // A duration of -5 parses and is kept, but it starts no clock, just like 0.
        EXPECT_EQ(profile->clockRunning(), c.lifetime > 0);
    }
}

TEST(Profile, DecodesBlocksOfEveryLength)
{
    // Padding is added up to a multiple of four, so length 10 gets "==".
    EXPECT_EQ(Profile::_decode(QStringLiteral("aGVsbG8gdw")), QStringLiteral("hello w"));
    EXPECT_EQ(Profile::_decode(QStringLiteral("aGVsbG8gdw==")), QStringLiteral("hello w"));
    // Eleven characters lack one "=", where ten lack two.
    EXPECT_EQ(Profile::_decode(QStringLiteral("aGVsbG8gd28")), QStringLiteral("hello wo"));
    // Empty input is a successful decode to an empty string. An unset optional would not compare
    // equal to a QString, so this also rules out failure.
    EXPECT_EQ(Profile::_decode(QString()), QString());
    // One character over a multiple of four can never be Base64.
    EXPECT_FALSE(Profile::_decode(QStringLiteral("aGVsbG8gd")).has_value());
    // "-_" and "+/" are the same two digits.
    EXPECT_EQ(Profile::_decode(QStringLiteral("-_8")), Profile::_decode(QStringLiteral("+/8")));
    // Pins the bytes as well, because the comparison before would also hold if both forms failed
    // to decode. The digits 62, 63 and 60 give 0xfb 0xff and two spare zero bits.
    EXPECT_EQ(Profile::_decode(QStringLiteral("-_8")), QString::fromLatin1("\xfb\xff"));
}

TEST(Profile, ValidityClock)
{
    // Goes through the parser, so the clock is tested on a lifetime that came from a link.
    const auto withLifetime = [](const char *seconds) {
        auto profile = Profile::parse(ssr(body(kHead, "pw", "duration=" + b64(seconds).toLatin1())));
        EXPECT_TRUE(profile.has_value());
        return *profile;
    };
    // Microseconds in a second, the unit of the elapsed times below.
    constexpr qint64 s = 1000000;

    // Its real clock starts here. The checks at the end of the test count on less than one whole
    // second having passed since.
    const Profile hour = withLifetime("3600");
    struct Point {
        qint64 elapsedMicros;
        qint64 duration;
        bool reconnect;
    };
    // Elapsed time is cut to whole seconds before it is subtracted, so 3599.5 seconds leave 1, not
    // 0. What is left never drops below 0, even at 9000. Reconnecting is wanted with 29 down to 1
    // seconds left: not yet at 30, and no longer at 0.
    const Point points[] = {
        {0, 3600, false},
        {3570 * s + s - 1, 30, false},  // whole seconds only: still 3570 elapsed
        {3571 * s, 29, true},
        {3599 * s + s / 2, 1, true},
        {3600 * s, 0, false},
        {9000 * s, 0, false},
    };
    for (const Point &p : points) {
        SCOPED_TRACE(p.elapsedMicros);
        EXPECT_EQ(hour.durationAfter(p.elapsedMicros), p.duration);
        EXPECT_EQ(hour.reconnectAfter(p.elapsedMicros), p.reconnect);
    }
    // Goes through each second up to 3570, where 30 are left, to show that no earlier moment asks
    // for a reconnect. The assertion stops at the first failure instead of printing thousands.
    for (qint64 second = 0; second < 3571; ++second)
        ASSERT_FALSE(hour.reconnectAfter(second * s)) << second;

    // Renewal needs more than 2100 seconds of lifetime.
    const Profile short2100 = withLifetime("2100");
    const Profile short2101 = withLifetime("2101");
    // Runs past the end of the lifetime, so it covers the last 29 seconds, in which the longer
    // profile would ask.
    for (qint64 second = 0; second <= 2200; ++second)
        ASSERT_FALSE(short2100.reconnectAfter(second * s)) << second;
    // One second more of lifetime is enough: at 2100 elapsed there is 1 left, and the reconnect is
    // wanted.
    EXPECT_TRUE(short2101.reconnectAfter(2100 * s));

    // Unlimited: no clock, -1 for ever.
    const Profile unlimited = withLifetime("0");
    EXPECT_FALSE(unlimited.clockRunning());
    // -1 keeps "no limit" apart from 0, which means that the time is used up.
    EXPECT_EQ(unlimited.duration(), -1);
    EXPECT_EQ(unlimited.durationAfter(1000000 * s), -1);
    EXPECT_FALSE(unlimited.reconnect());

    // The real clock runs from parsing.
    EXPECT_EQ(hour.duration(), 3600);
    EXPECT_FALSE(hour.reconnect());
}
