// The rules behind the connect screen's panels, without a window: which
// banners count as unchanged, what the plan rings show, and which node a
// website shortcut moves to.
#include "controllers/ConnectSwiperState.h"
#include "controllers/DataQuotaState.h"
#include "controllers/DateCounterState.h"
#include "controllers/WebsiteOpener.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Binary units, which the expected quota figures rely on: 2 * kGB less 512 * kMB leaves 1536 MB,
// shown as "1.5" GB.
constexpr qint64 kMB = 1048576;
constexpr qint64 kGB = 1024 * kMB;
constexpr qint64 kDay = 86400;

// A fixed clock in UTC that is handed to DateCounterState::figuresFor, so the remaining times in
// the tables are exact to the second and do not depend on the day or time zone of the run.
const QDateTime kNow(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);

// Builds one entry of the banner answer with the JSON keys that ConnectBanner::fromJson reads; an
// empty uri is a legal value here.
QJsonObject banner(qint64 id, const QString &picture, const QString &uri)
{
    return QJsonObject{{"id", id}, {"imageUri", picture}, {"uri", uri}};
}

// Builds a plan relative to kNow. Without secondsLeft the expiry is left as UserPlan constructs
// it, which the tables use both for a plan without time limit (duration -1) and for one that has
// not started. A negative value puts the expiry before kNow.
UserPlan plan(qint64 type, qint64 duration, std::optional<qint64> secondsLeft, qint64 quota = 0, qint64 used = 0)
{
    UserPlan p;
    p.type = type;
    p.duration = duration;
    p.dataQuota = quota;
    p.dataUsed = used;
    if (secondsLeft)
        p.expiresAt = kNow.addSecs(*secondsLeft);
    return p;
}

// A plan in force today (the node rules read the clock).
UserPlan running(qint64 type, qint64 quota = 10 * kGB, qint64 used = kGB)
{
    // The expiry is left out here because plan() would count it from kNow; the next line sets it
    // from the real clock instead.
    UserPlan p = plan(type, 30 * kDay, std::nullopt, quota, used);
    p.expiresAt = QDateTime::currentDateTimeUtc().addDays(10);
    return p;
}

Node node(qint64 id, qint64 type)
{
    Node n;
    n.id = id;
    n.type = type;
    n.name = QStringLiteral("node %1").arg(id);
    return n;
}

Website site(QList<qint64> nodes)
{
    Website w;
    w.name = QStringLiteral("site");
    w.nodes = std::move(nodes);
    w.uri = QStringLiteral("https://site.tiro.test/");
    return w;
}

} // namespace

// compareBanners answers true when the new list equals the held one and false after it has taken
// the new list over. Each difference below must therefore show up twice: in the return value and
// in the stored banners.
TEST(ConnectSwiperState, BannersAreTheSameOnlyWhenEveryPositionMatches)
{
    ConnectSwiperState state;
    QSignalSpy changed(&state, &ConnectSwiperState::bannersChanged);
    const QJsonArray three{banner(1, "a.svg", "tiro:///plans"), banner(2, "b.svg", ""), banner(3, "c.svg", "https://x.tiro.test/")};

    EXPECT_FALSE(state.compareBanners(three)) << "the first answer replaces the empty list";
    ASSERT_EQ(state.banners().size(), 3);
    EXPECT_EQ(state.banners().at(2).uri, QStringLiteral("https://x.tiro.test/"));
    EXPECT_EQ(changed.size(), 1);

    EXPECT_TRUE(state.compareBanners(three));
    EXPECT_EQ(changed.size(), 1) << "the same banners leave the list alone";

    struct Case {
        const char *what;
        QJsonArray answer;
    };
    QJsonArray otherUri = three;
    otherUri[1] = banner(2, "b.svg", "tiro:///share");
    QJsonArray otherPicture = three;
    otherPicture[0] = banner(1, "a2.svg", "tiro:///plans");
    QJsonArray otherId = three;
    otherId[2] = banner(4, "c.svg", "https://x.tiro.test/");
    // The same three banners with the first two swapped, so a comparison that ignored positions
    // would miss it.
    QJsonArray reordered{three[1], three[0], three[2]};
    // A prefix of the held list: each position it has matches, so the lengths must be compared
    // too.
    QJsonArray fewer{three[0], three[1]};
    const std::vector<Case> cases{{"changed uri", otherUri}, {"changed picture", otherPicture}, {"changed id", otherId},
                                  {"reordered", reordered},  {"fewer", fewer}};
    for (const Case &c : cases) {
        // Puts the known list back, since the previous case left its own answer behind. The result
        // is ignored because it varies: true in the first case, where the list is still held, and
        // false after that.
        state.compareBanners(three);
        EXPECT_FALSE(state.compareBanners(c.answer)) << c.what;
        EXPECT_EQ(state.bannersVariant().size(), c.answer.size()) << c.what;
        for (qsizetype i = 0; i < c.answer.size(); ++i)
            EXPECT_EQ(state.banners().at(i), ConnectBanner::fromJson(c.answer.at(i))) << c.what << " at " << i;
    }

    // No banners never count as unchanged, so the pager keeps starting over
    // on its one page, the plan panel.
    EXPECT_FALSE(state.compareBanners({}));
    // The list is already empty now, so the next call compares empty with empty and still has to
    // answer false.
    EXPECT_TRUE(state.banners().isEmpty());
    EXPECT_FALSE(state.compareBanners({}));
}

// Both rings are computed by static functions from a plan alone, or a plan and a time, so tables
// of plans and expected figures cover them without a timer or a window.
TEST(PlanRings, FiguresFollowThePlan)
{
    struct DataCase {
        const char *what;
        std::optional<UserPlan> plan;
        DataQuotaState::Figures expected;
    };
    // Expected figures are shown, value, number and unit. The value is used / quota, while the
    // number is what is left: 1224 MB of 2048 MB used leaves 824 MB, below one gigabyte, so the
    // unit changes to MB. Beyond the quota the value goes on to 1.1 but the number stops at 0. A
    // quota of 0 must give the value 0 rather than a division by zero.
    const std::vector<DataCase> data{
        {"no plan", std::nullopt, {false, 0, "", ""}},
        {"nothing used", plan(1, 30 * kDay, 10 * kDay, 10 * kGB, 0), {true, 0, "10", "GB"}},
        {"a quarter used", plan(1, 30 * kDay, 10 * kDay, 2 * kGB, 512 * kMB), {true, 0.25, "1.5", "GB"}},
        {"under a gigabyte left", plan(1, 30 * kDay, 10 * kDay, 2 * kGB, 1224 * kMB), {true, 1224.0 / 2048.0, "824", "MB"}},
        {"all used", plan(1, 30 * kDay, 10 * kDay, 10 * kGB, 10 * kGB), {true, 1, "0", "MB"}},
        {"used beyond the quota", plan(1, 30 * kDay, 10 * kDay, 10 * kGB, 11 * kGB), {true, 1.1, "0", "MB"}},
        {"no high-speed data", plan(0, -1, std::nullopt), {true, 0, "0", "MB"}},
    };
    for (const DataCase &c : data) {
        const DataQuotaState::Figures figures = DataQuotaState::figuresFor(c.plan);
        EXPECT_EQ(figures.shown, c.expected.shown) << c.what;
        EXPECT_NEAR(figures.value, c.expected.value, 1e-9) << c.what;
        EXPECT_EQ(figures.number, c.expected.number) << c.what;
        EXPECT_EQ(figures.unit, c.expected.unit) << c.what;
    }

    // A trial needs both an expiry in the past and this state here to get its own notice instead
    // of the one for a membership.
    UserPlan trialEnded = plan(4, 3 * kDay, -kDay);
    trialEnded.state = 2;
    struct TimeCase {
        const char *what;
        std::optional<UserPlan> plan;
        DateCounterState::Figures expected;
    };
    // Expected figures are shown, counting, value, notice, number, unit and plan name; a notice
    // comes with counting off and no number. The number is cut to whole units: 10 d 5 h gives "10"
    // days, and 59 min 30 s gives "59" minutes. The value grows as time runs out, so 5 hours left
    // of a one-day trial give 1 - 5/24.
    const std::vector<TimeCase> time{
        {"no plan", std::nullopt, {}},
        {"no time limit", plan(0, -1, std::nullopt), {true, false, 0, "無期限", "", "", ""}},
        {"membership over", plan(1, 30 * kDay, -60), {true, false, 0, "會員已過期", "", "", ""}},
        {"trial over", trialEnded, {true, false, 0, "試用已結束", "", "", ""}},
        {"30-day plan, 10 d 5 h left", plan(1, 30 * kDay, 10 * kDay + 5 * 3600), {true, true, 20.0 / 30.0, "", "10", "天", "PRO"}},
        {"7-day plan, 3 d 12 h left", plan(2, 7 * kDay, 3 * kDay + 12 * 3600), {true, true, 0.5, "", "3", "天", "PREMIUM"}},
        {"59 minutes left", plan(1, 30 * kDay, 59 * 60 + 30), {true, true, 1, "", "59", "分鐘", "PRO"}},
        {"5 hours of a trial left", plan(4, kDay, 5 * 3600), {true, true, 1 - 5.0 / 24.0, "", "5", "小時", "試用"}},
        {"a year, 200 days left", plan(1, 365 * kDay, 200 * kDay), {true, true, 0, "", "200", "天", "PRO"}},
        {"not started: the whole duration", plan(5, 7 * kDay, std::nullopt), {true, true, 0, "", "7", "天", "LITE"}},
    };
    for (const TimeCase &c : time) {
        const DateCounterState::Figures figures = DateCounterState::figuresFor(c.plan, kNow);
        EXPECT_EQ(figures.shown, c.expected.shown) << c.what;
        EXPECT_EQ(figures.counting, c.expected.counting) << c.what;
        EXPECT_NEAR(figures.value, c.expected.value, 1e-9) << c.what;
        EXPECT_EQ(figures.notice, c.expected.notice) << c.what;
        EXPECT_EQ(figures.number, c.expected.number) << c.what;
        EXPECT_EQ(figures.unit, c.expected.unit) << c.what;
        EXPECT_EQ(figures.planName, c.expected.planName) << c.what;
    }
    // The ring follows the whole days left, 20/30 = 0.667. The exact share, with the 5 hours
    // counted, would be about 0.660 and fall outside this tolerance.
    EXPECT_NEAR(DateCounterState::figuresFor(plan(1, 30 * kDay, 10 * kDay + 5 * 3600), kNow).value, 0.667, 0.001);
}

// judgeSwitchNode returns the id of the node to move to, or -1 to stay. Its last argument picks
// one of the suitable nodes, so running each case with the first and the last one shows both ends
// of the candidate list.
TEST(WebsiteOpener, SwitchesOnlyToAnotherNodeThePlanAllows)
{
    // One node of each type from 0 to 3. Id 4 is skipped, so ids and positions differ, and 9
    // serves below as an id that the map does not know.
    const QMap<qint64, Node> nodes{{1, node(1, 0)}, {2, node(2, 1)}, {3, node(3, 2)}, {5, node(5, 3)}};
    const UserPlan pro = running(1);
    const UserPlan proNoData = running(1, 10 * kGB, 10 * kGB);
    const UserPlan premium = running(2);
    const UserPlan free = plan(0, -1, std::nullopt);
    UserPlan expired = running(2);
    // Counted from the real clock, not from kNow, because the node rules compare with the current
    // time.
    expired.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    // A chooser receives the number of suitable nodes and returns an index into them.
    const auto first = [](qsizetype) { return qsizetype(0); };
    const auto last = [](qsizetype n) { return n - 1; };

    struct Case {
        const char *what;
        QList<qint64> siteNodes;
        std::optional<UserPlan> plan;
        qint64 current;
        qint64 withFirst;
        qint64 withLast;
    };
    // Equal results in both columns mean one candidate or none. With {3, 5}, PREMIUM yields 3 and
    // 5, while PRO yields 3 twice because node 5 is ruled out. A current node that is in the
    // site's list gives -1 even if another one would suit.
    const std::vector<Case> cases{
        {"the site lists no nodes", {}, premium, 1, -1, -1},
        {"only the current node suits", {3}, premium, 3, -1, -1},
        {"the current node is among several", {3, 5}, premium, 5, -1, -1},
        {"the node list does not know it", {9}, premium, 1, -1, -1},
        {"no plan", {1, 2}, std::nullopt, 0, -1, -1},
        {"plan expired", {1, 3}, expired, 0, -1, -1},
        {"ordinary node for a free plan", {1, 2}, free, 0, 1, 1},
        {"PRO: no PREMIUM node", {3, 5}, pro, 1, 3, 3},
        {"PRO without data: no high-speed node", {2, 3, 5}, proNoData, 1, 2, 2},
        {"PREMIUM: either", {3, 5}, premium, 1, 3, 5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WebsiteOpener::judgeSwitchNode(site(c.siteNodes), nodes, c.plan, c.current, first), c.withFirst) << c.what;
        EXPECT_EQ(WebsiteOpener::judgeSwitchNode(site(c.siteNodes), nodes, c.plan, c.current, last), c.withLast) << c.what;
    }
    // Without a chooser of its own, the choice stays among the suitable ones.
    for (int i = 0; i < 20; ++i) {
        // Node 9 is unknown and node 2 is not in the site's list, which leaves 1, 3 and 5. The
        // call is repeated because the pick may differ from one time to the next.
        const qint64 chosen = WebsiteOpener::judgeSwitchNode(site({1, 3, 5, 9}), nodes, premium, 2);
        EXPECT_TRUE(chosen == 1 || chosen == 3 || chosen == 5) << chosen;
    }
}
