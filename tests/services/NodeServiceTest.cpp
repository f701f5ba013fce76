// The node service: the chosen node across restarts (and when it must not
// last), and who may connect through which node.
#include "RecordingPresenter.h"
#include "RoutedBackend.h"

#include "services/NodeService.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SessionService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "services/UserService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks which node counts as chosen, what of that choice survives a restart, and whether a user's
// plan allows a node. Plans go into the UserService and choices into the NodeService; a restart is
// played by building a second NodeService, which loads only what the settings hold. Permission
// checks answer at once with a bool, while the dialog's route is opened later and read from the
// RecordingPresenter log. The node and userPlan helpers supply the data, and each test starts from
// a fresh install with a session.
Node node(qint64 id, qint64 type = 0, qint64 planType = 0)
{
    Node n;
    n.id = id;
    n.type = type;
    n.name = QStringLiteral("香港 %1").arg(id);
    n.group = QStringLiteral("亞洲");
    n.region = QStringLiteral("HK");
    // Derived from the id so that no two nodes look alike: node(17) gets nodeId 217, port 7017 and
    // address node17.tiro.test. Filled fields also make a value lost in storage show up in a
    // comparison.
    n.nodeId = 200 + id;
    n.address = QStringLiteral("node%1.tiro.test").arg(id);
    n.port = 7000 + id;
    n.features = QStringLiteral("netflix");
    n.iconUri = QStringLiteral("https://img.tiro.test/%1.png").arg(id);
    n.newFlag = 1;
    n.planType = planType;
    return n;
}

// The defaults describe a plan in force (state 0) with data left, 0 used of 1000, so a test names
// only what it wants to be different.
UserPlan userPlan(qint64 type, qint64 state = 0, qint64 quota = 1000, qint64 used = 0)
{
    UserPlan plan;
    plan.type = type;
    plan.state = state;
    plan.dataQuota = quota;
    plan.dataUsed = used;
    return plan;
}

class Nodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        rpctest::freshInstall();
        test::await(rpctest::session().setToken(QStringLiteral("token"), 51));
        log = &RecordingPresenter::install();
        users = ServiceRegistry::instance().put(UserService::init());
        // init loads the stored node, so it has to come after the fresh install; otherwise a node
        // chosen in an earlier test could still be current.
        nodes = ServiceRegistry::instance().put(NodeService::init());
    }

    // A new process: the node service loads what was stored.
    std::unique_ptr<NodeService> restarted() const { return NodeService::init(); }
    SettingService &settings() const { return SettingService::instance(); }

    RecordingPresenter::Log *log = nullptr;
    UserService *users = nullptr;
    NodeService *nodes = nullptr;
};

} // namespace

TEST_F(Nodes, WithoutAChoiceTheSmartLineIsCurrent)
{
    // The smart line is an ordinary Node with id 0, not an absent one, so callers can read its
    // name without a check.
    const Node current = nodes->current();
    EXPECT_EQ(current.id, 0);
    EXPECT_EQ(current.name, QStringLiteral("智能線路"));
    EXPECT_TRUE(current.region.isEmpty());
    EXPECT_FALSE(current.iconUri.has_value());
    EXPECT_TRUE(nodes->isSmartLine());
}

TEST_F(Nodes, APaidUsersChoiceIsKeptWithItsIconEnciphered)
{
    users->setPlans({userPlan(1)});
    int changes = 0;
    QObject::connect(nodes, &NodeService::currentChanged, [&] { ++changes; });
    test::await(nodes->setCurrent(node(17, 1)));
    EXPECT_EQ(nodes->current().id, 17);
    EXPECT_EQ(changes, 1);

    // The restarted service is not put in the registry, so the one under test keeps its own choice
    // and the two can differ.
    const Node back = restarted()->current();
    Node expected = node(17, 1);
    // Not kept: features, the new flag and the plan type.
    expected.features.clear();
    expected.newFlag = 0;
    expected.planType = 0;
    EXPECT_EQ(back, expected);
    EXPECT_FALSE(settings().getString(QLatin1String(SettingKeys::kNodeIconUri)).has_value()) << "never in plain text";
    // The icon address is found only through the deciphering getter and must come back exactly as
    // it was given.
    EXPECT_EQ(settings().getCryptString(QLatin1String(SettingKeys::kNodeIconUri)), expected.iconUri);

    // Choosing the smart line (none) removes the stored node.
    test::await(nodes->setCurrent(std::nullopt));
    EXPECT_TRUE(nodes->isSmartLine());
    EXPECT_TRUE(restarted()->isSmartLine());
    EXPECT_FALSE(settings().getInt(QLatin1String(SettingKeys::kNodeId)).has_value());
}

TEST_F(Nodes, TrialChoicesLastUntilTheProgramEnds)
{
    // A trial user picks node 17.
    users->setPlans({userPlan(1, 2), userPlan(4)});
    test::await(nodes->setCurrent(node(17)));
    EXPECT_EQ(nodes->current().id, 17);
    EXPECT_TRUE(restarted()->isSmartLine());

    // A trial-plan node chosen by a paying user replaces the stored node with none.
    users->setPlans({userPlan(2)});
    test::await(nodes->setCurrent(node(3)));
    // Proves that node 3 really was stored. Without this the last check would pass even if nothing
    // was ever written.
    ASSERT_EQ(restarted()->current().id, 3);
    // The third argument is the node's plan type, 4 for a trial. The user pays, so here it is the
    // node that keeps the choice from being stored.
    test::await(nodes->setCurrent(node(18, 0, 4)));
    EXPECT_EQ(nodes->current().id, 18);
    EXPECT_TRUE(restarted()->isSmartLine());
}

TEST_F(Nodes, AStoredNodeNeedsAnIdANameAndARegion)
{
    struct Stored {
        qint64 id;
        const char *name;
        const char *region;
        bool loads;
    };
    const Stored cases[] = {{9, "東京", "JP", true}, {9, "東京", "", false}, {9, "", "JP", false}, {0, "東京", "JP", false}, {-3, "東京", "JP", false}};
    for (const Stored &c : cases) {
        // Every round writes all three keys, so nothing carries over from the round before. Ids 0
        // and -3 are refused although name and region are present.
        test::await(settings().setInt(QLatin1String(SettingKeys::kNodeId), c.id));
        test::await(settings().setString(QLatin1String(SettingKeys::kNodeName), QString::fromUtf8(c.name)));
        test::await(settings().setString(QLatin1String(SettingKeys::kNodeRegion), QString::fromUtf8(c.region)));
        // A stored node that is refused leaves the smart line, whose id is 0.
        EXPECT_EQ(restarted()->current().id, c.loads ? c.id : 0) << c.id << c.name << c.region;
    }
}

TEST_F(Nodes, PermissionFollowsThePlanAndTheNodeType)
{
    const QString buy = QStringLiteral("購買套餐"), upgrade = QStringLiteral("升級套餐");
    const QString toPlans = QStringLiteral("/plans?level="), toUserPlans = QStringLiteral("/personal/plans?level=");
    const QString noLine = QStringLiteral("無法使用線路");
    UserPlan expiredByDate = userPlan(1);
    // The state stays 0, in force, while the date is a minute past: this plan is expired by its
    // date alone.
    expiredByDate.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    UserPlan endedTrial = userPlan(4);
    endedTrial.expiresAt = expiredByDate.expiresAt;
    struct Case {
        const char *what;
        QList<UserPlan> plans;
        std::optional<Node> node;
        bool allowed;
        QString title, text, okLabel, route;
    };
    // The plan is judged before the node, so an expired member is refused even on the smart line.
    // With a valid plan, no node or id 0 passes whatever its type. Then the type counts: LITE
    // fails on type 1, free on type 2 and PRO on type 3, while a trial passes even type 3. Data
    // matters on types 2 and 3 but not on 1: 150 used of 100 is used up, and so is a quota of 0
    // with nothing used.
    const std::vector<Case> cases = {
        {"no plan, smart line", {}, std::nullopt, false, noLine, QStringLiteral("請購買套餐以使用此線路"), buy, toPlans},
        {"valid plan, smart line", {userPlan(0)}, std::nullopt, true, {}, {}, {}, {}},
        {"valid plan, node id 0", {userPlan(0)}, node(0, 3), true, {}, {}, {}, {}},
        // Only a plan in force (state 0) is current; an expired one (state 2) counts as none.
        {"expired plan only", {userPlan(1, 2)}, node(1), false, noLine, QStringLiteral("請購買套餐以使用此線路"), buy, toPlans},
        {"ended trial", {endedTrial}, node(1), false, QStringLiteral("試用已結束"), QStringLiteral("請購買套餐以繼續使用"), buy, toPlans},
        {"expired member, even on the smart line", {expiredByDate}, std::nullopt, false, QStringLiteral("會員已過期"),
         QStringLiteral("請購買套餐以繼續使用"), buy, toPlans},
        {"LITE on a type 1 node", {userPlan(5)}, node(2, 1), false, noLine, QStringLiteral("請升級PRO套餐以使用此線路"), upgrade, toUserPlans},
        {"free on a type 2 node", {userPlan(0)}, node(3, 2), false, noLine, QStringLiteral("請升級PRO套餐以使用此線路"), upgrade, toUserPlans},
        {"PRO on a type 3 node", {userPlan(1)}, node(5, 3), false, noLine, QStringLiteral("請升級PREMIUM套餐以使用此線路"), upgrade, toUserPlans},
        {"PRO with a quota of 0 on a type 2 node", {userPlan(1, 0, 0)}, node(3, 2), false, QStringLiteral("高速流量已用完"),
         QStringLiteral("請升級更高級別套餐或選擇普通線路"), upgrade, toUserPlans},
        {"PREMIUM with the data used up on a type 3 node", {userPlan(2, 0, 100, 150)}, node(5, 3), false, QStringLiteral("高速流量已用完"),
         QStringLiteral("請升級更高級別套餐或選擇普通線路"), upgrade, toUserPlans},
        {"PRO with a quota of 0 on a type 1 node", {userPlan(1, 0, 0)}, node(2, 1), true, {}, {}, {}, {}},
        {"trial on a type 3 node", {userPlan(4)}, node(5, 3), true, {}, {}, {}, {}},
        {"LITE on a type 0 node", {userPlan(5)}, node(1, 0), true, {}, {}, {}, {}},
        {"PRO on an unknown node type", {userPlan(1)}, node(8, 7), true, {}, {}, {}, {}},
    };
    // The recorded user accepts each dialog, so every refusal goes on to open its route, which the
    // loop can wait for.
    log->answer = true;
    for (const Case &c : cases) {
        users->setPlans(c.plans);
        log->alerts.clear();
        log->pushed.clear();
        EXPECT_EQ(checkNodePermission(c.node), c.allowed) << c.what;
        if (c.allowed) {
            // A refusal asked afterwards opens its route after anything this
            // check started: then its dialog must be the only one.
            users->setPlans({});
            // With no plans even the smart line is refused, which gives a sure event to wait for.
            // One alert and one route in total then mean the allowed check itself opened nothing.
            EXPECT_FALSE(checkNodePermission(std::nullopt));
            ASSERT_TRUE(test::waitUntil([&] { return !log->pushed.isEmpty(); })) << c.what;
            EXPECT_EQ(log->alerts.size(), 1u) << c.what;
            EXPECT_EQ(log->pushed, QStringList{toPlans}) << c.what;
            continue;
        }
        // The check has returned already; the route is opened only after the dialog was answered.
        ASSERT_TRUE(test::waitUntil([&] { return !log->pushed.isEmpty(); })) << c.what;
        ASSERT_EQ(log->alerts.size(), 1u) << c.what;
        EXPECT_EQ(log->alerts.front().title, c.title) << c.what;
        EXPECT_EQ(log->alerts.front().text, c.text) << c.what;
        EXPECT_EQ(log->alerts.front().okLabel, c.okLabel) << c.what;
        EXPECT_EQ(log->pushed, QStringList{c.route}) << c.what;
    }
}

TEST_F(Nodes, PermissionUsesTheStoredPlanBeforeThePlansArrive)
{
    // setPlans is not called in this test, so the stored plan is all the check can go by. It gives
    // the results of the PRO rows above: type 1 is allowed, type 3 refused.
    test::await(settings().setUserString(QLatin1String(SettingKeys::kCurrentPlan), QStringLiteral("1|30|100|0|3|null|null|0")));
    EXPECT_TRUE(checkNodePermission(node(2, 1)));
    log->answer = false;
    EXPECT_FALSE(checkNodePermission(node(5, 3)));
    // The same refusal accepted: its route opens after the cancelled one's
    // dialog was done with, and is the only one.
    log->answer = true;
    EXPECT_FALSE(checkNodePermission(node(5, 3)));
    ASSERT_TRUE(test::waitUntil([&] { return !log->pushed.isEmpty(); }));
    // One alert for each of the two refusals; the allowed check at the start added none.
    EXPECT_EQ(log->alerts.size(), 2u);
    EXPECT_EQ(log->pushed, QStringList{QStringLiteral("/personal/plans?level=")}) << "cancelled: nothing opens";
}
