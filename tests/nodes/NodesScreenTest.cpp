// The nodes screen and the side menu in the real window against the
// development services: groups, live latencies, node choice and its
// refusals, refresh, scrolling to the current node; the menu's account
// texts, its switch and logout.
#include "HomeFixture.h"

#include "support/DevStack.h"
#include "support/ScreenItems.h"
#include "support/ScreenWaits.h"

#include "controllers/ConnectController.h"
#include "controllers/HomeController.h"
#include "controllers/NodesController.h"
#include "kit/Messenger.h"
#include "kit/Theme.h"
#include "rpc/NodeProxy.h"
#include "services/NodeService.h"
#include "settings/SessionService.h"
#include "services/UserService.h"
#include "rpc/Guards.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

using test::named;
using test::one;

class NodesScreen : public test::AppFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(server.start(QStringLiteral("nodes-devserver"))) << server.output().toStdString(); }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override
    {
        // The server has to be chosen before the base set-up runs, so that whatever the base
        // set-up starts already finds it.
        server.useFromThisProcess();
        test::AppFixture::SetUp();
    }

    // The account is part of the device fingerprint, so two accounts sign in as two devices. A
    // failed ASSERT in here leaves just this helper: the failure is recorded, but the calling test
    // runs on.
    static void signInAndGoHome(const QString &account, const QString &password)
    {
        test::signIn(account, password, QStringLiteral("fp-nodes-") + account);
        Navigator::instance().replaceAll(QStringLiteral("/home"));
        ASSERT_TRUE(ConnectController::find());
        // Choosing a node is checked against the plan, so a test must not start tapping before the
        // plan has arrived.
        ASSERT_TRUE(test::waitUntil([] { return UserService::instance().currentPlan().has_value(); }, 15000));
        // The home screen announces new coupons once: close that first.
        if (test::waitUntil([] { return Navigator::instance().isCurrentDialog(); }, 3000))
            Navigator::instance().back(false);
        // Holds at once if no dialog came up; otherwise it waits until the closed dialog has left
        // the top of the stack.
        ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/home"); }));
    }

    // Opens the nodes screen with this node current and waits for the list.
    static NodesController &openNodes(const std::optional<Node> &current)
    {
        // Stored before the page is pushed, so the lists are made with this node already current.
        // With std::nullopt the screen opens with no node chosen.
        test::await(NodeService::instance().setCurrent(current));
        Navigator::instance().pushNamed(QStringLiteral("/nodes"));
        NodesController *controller = NodesController::find();
        // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which does
        // not compile in a function returning a reference.
        EXPECT_TRUE(controller);
        EXPECT_TRUE(test::waitUntil([&] { return !controller->groups().isEmpty(); }, 15000));
        EXPECT_TRUE(listsSettled());
        return *controller;
    }

    // The screen has settled and its lists have had their one chance to
    // scroll to the current node (queued when they are made) and are still.
    static bool listsSettled()
    {
        if (!test::waitUntilSettled() || !test::waitForQueuedWork())
            return false;
        // A tab's list is made when the tab is first shown.
        const int tabs = NodesController::find() ? int(NodesController::find()->groupNames().size()) : 0;
        for (int tab = 0; tab < tabs; ++tab)
            if (QQuickItem *view = list(page("/nodes"), tab); view && !test::waitUntilStill(view))
                return false;
        return test::waitUntilSettled();
    }

    // Searches the whole stack, so it also finds a page lying under another one. The null result
    // is an answer too: the menu test uses it to tell whether the home page survived a switch of
    // account.
    static QObject *page(const char *route)
    {
        for (const auto &entry : Navigator::instance().stack())
            if (entry.name == QLatin1String(route))
                return entry.object;
        return nullptr;
    }
    // isVisible() is the effective visibility in Qt Quick: an item under a hidden parent counts as
    // hidden even if its own flag is set.
    static QList<QQuickItem *> visibleNamed(QObject *root, const QString &name)
    {
        QList<QQuickItem *> found;
        for (QQuickItem *item : named(root, name))
            if (item->isVisible())
                found.append(item);
        return found;
    }
    static QQuickItem *list(QObject *nodesPage, int tab)
    {
        return one(nodesPage, QStringLiteral("nodeList%1").arg(tab));
    }
    // Reads the tiles that exist as items at this moment and keeps repeated ids. Comparing the
    // result with a list of one id therefore also proves that no second tile is selected.
    static QList<qint64> selectedIds(QQuickItem *list)
    {
        QList<qint64> ids;
        for (QQuickItem *tile : named(list, QStringLiteral("nodeTile")))
            if (tile->property("selected").toBool())
                ids.append(tile->property("node").toMap().value("id").toLongLong());
        return ids;
    }
    // An unknown id is recorded as a failure without ending the test; the caller goes on with a
    // default node, so its next comparison may fail as well.
    static Node node(const NodesController &controller, qint64 id)
    {
        for (const NodeGroup &group : controller.groups())
            for (const Node &item : group.items)
                if (item.id == id)
                    return item;
        ADD_FAILURE() << "no node " << id;
        return {};
    }
    // The window is grabbed even when no folder is set, so a null image fails the test on any run;
    // the variable just decides whether the picture is saved.
    static void shoot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TIRO_SCREENSHOT_DIR");
        const QImage image = Navigator::instance().window()->grabWindow();
        EXPECT_FALSE(image.isNull());
        if (!dir.isEmpty())
            image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Static because the suite's set-up and tear-down run without a fixture object. What one test
    // changes at the server can be seen by the tests after it.
    static inline test::DevServices server;
};

// A group of count made-up nodes, ids from first on.
NodeGroup madeUpGroup(const QString &name, qint64 first, int count)
{
    NodeGroup group{name, {}};
    for (int i = 0; i < count; ++i) {
        Node node;
        node.id = first + i;
        // The two ids are kept different, so that one cannot pass for the other. With first 1001
        // and i 24, id is 1025, nodeId is 10025 and the name ends in 25.
        node.nodeId = 9000 + first + i;
        node.name = QStringLiteral("節點 %1").arg(i + 1);
        node.group = name;
        node.features = QStringLiteral("普通線路");
        group.items.append(node);
    }
    return group;
}

} // namespace

TEST_F(NodesScreen, ListsTheGroupsWithLiveLatenciesAndTheCurrentNodeSelected)
{
    signInAndGoHome(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"));
    // The current node lives in the second group.
    const QList<NodeGroup> groups = test::await(NodeProxy::instance().list());
    ASSERT_GE(groups.size(), 2);
    const Node current = groups[1].items.first();
    NodesController &nodes = openNodes(current);

    EXPECT_EQ(nodes.groupNames(), QStringList({"亞洲", "歐美", "試用", "即將開放"}));
    EXPECT_EQ(nodes.initialIndex(), 1);
    EXPECT_EQ(nodes.nodeId(), current.id);
    // The shared map holds the first group only.
    EXPECT_EQ(NodeService::instance().nodesMap().keys(), QList<qint64>({1, 2, 3, 4}));

    QObject *nodesPage = page("/nodes");
    ASSERT_TRUE(nodesPage);
    QQuickItem *shown = list(nodesPage, 1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(selectedIds(shown), QList<qint64>({current.id}));
    // The other tabs' lists wait until their tab is shown.
    for (int tab : {0, 2, 3})
        EXPECT_FALSE(list(nodesPage, tab)) << tab;

    // Latencies from the nodes' endpoints; the node without one shows nothing.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QQuickItem *ping : named(shown, QStringLiteral("nodePing")))
            if (ping->property("text").toString().endsWith(QStringLiteral(" ms")))
                return true;
        return false;
    }, 10000));

    // Changing tabs moves groupName along; the first group's tiles show their badges.
    QObject *tabPage = one(nodesPage, QStringLiteral("nodesTabPage"));
    ASSERT_TRUE(tabPage);
    tabPage->setProperty("currentIndex", 0);
    EXPECT_EQ(nodes.groupName(), QStringLiteral("亞洲"));
    ASSERT_TRUE(listsSettled());
    QQuickItem *first = list(nodesPage, 0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(selectedIds(first).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] {
        for (QQuickItem *ping : named(first, QStringLiteral("nodePing")))
            if (!ping->property("text").toString().isEmpty())
                return true;
        return false;
    }, 10000));
    ASSERT_TRUE(test::waitUntilSettled());
    // The badges are drawn (type 1 and new, type 2...) once their images are in.
    QList<QQuickItem *> badges;
    test::waitUntil([&] {
        badges = named(first, QStringLiteral("badge"));
        return !badges.isEmpty() && std::all_of(badges.begin(), badges.end(), [](QQuickItem *badge) { return badge->width() > 12; });
    });
    EXPECT_FALSE(badges.isEmpty());
    for (QQuickItem *badge : badges)
        EXPECT_GT(badge->width(), 12) << badge->property("source").toString().toStdString();
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        ASSERT_TRUE(test::waitUntilThemed());
        shoot(dark ? QStringLiteral("nodes-dark") : QStringLiteral("nodes-light"));
    }
    Theme::instance().setDark(false);
}

TEST_F(NodesScreen, ChoosingANodeChecksThePlanThenClosesTheScreen)
{
    signInAndGoHome(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"));
    NodesController &nodes = openNodes(std::nullopt);
    QObject *nodesPage = page("/nodes");
    ASSERT_TRUE(nodesPage);
    // Taken before the refused tap, as the value that must still be there afterwards.
    const qint64 before = NodeService::instance().current().id;

    // A PREMIUM node for a PRO user: the upgrade dialog, the screen stays.
    const Node premium = node(nodes, 5);
    // The refusal below depends on this type, so a changed seed stops the test here instead of
    // failing later with a puzzling result.
    ASSERT_EQ(premium.type, 3);
    // The arguments are the tab and the position in it, so (1, 0) is the first node of the second
    // group. The call runs directly on this thread, which is why the dialog can be expected on the
    // next line without a wait.
    QMetaObject::invokeMethod(nodesPage, "_onNodeTap", Q_ARG(QVariant, 1), Q_ARG(QVariant, 0));
    EXPECT_TRUE(Navigator::instance().isCurrentDialog());
    EXPECT_EQ(NodeService::instance().current().id, before);
    Navigator::instance().back(false);
    ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/nodes"); }));

    // A high-speed node the plan allows becomes current and the screen closes.
    QMetaObject::invokeMethod(nodesPage, "_onNodeTap", Q_ARG(QVariant, 0), Q_ARG(QVariant, 2));
    ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/home"); }));
    // Waited for apart from the route, since the screen may close before the new current node is
    // stored. Tab 0, position 2 is the third node of the first group, id 3.
    ASSERT_TRUE(test::waitUntil([] { return NodeService::instance().current().id == 3; }));
    ASSERT_TRUE(test::waitUntilSettled());
    // The node button on the connect screen shows it.
    QObject *button = one(page("/home"), QStringLiteral("nodeButtonName"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("text").toString(), node(nodes, 3).name);
    QObject *mark = one(page("/home"), QStringLiteral("highSpeedMark"));
    ASSERT_TRUE(mark);
    // Node 3 is a high-speed node, so its mark has to show along with the name.
    EXPECT_TRUE(mark->property("visible").toBool());
}

TEST_F(NodesScreen, RefreshEmptiesTheTabsAndHidesTheButtonUntilTheListArrives)
{
    signInAndGoHome(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"));
    NodesController &nodes = openNodes(std::nullopt);
    QObject *nodesPage = page("/nodes");

    nodes.updateNodes();
    // Checked before the event loop runs again: the old groups must be dropped and loading set
    // inside updateNodes() itself.
    EXPECT_TRUE(nodes.groups().isEmpty());
    EXPECT_TRUE(nodes.loading());
    // One pass of the event loop lets the window react. A longer wait could let the new list
    // arrive and end the very state under test.
    QCoreApplication::processEvents();
    QObject *loaderPage = one(nodesPage, QStringLiteral("nodesLoaderPage"));
    ASSERT_TRUE(loaderPage);
    EXPECT_TRUE(loaderPage->property("visible").toBool());
    // The button may still exist as an item, so its visibility is tested and not its presence.
    EXPECT_TRUE(visibleNamed(loaderPage, QStringLiteral("refreshButton")).isEmpty());
    EXPECT_FALSE(visibleNamed(loaderPage, QStringLiteral("waitingIndicator")).isEmpty());

    ASSERT_TRUE(test::waitUntil([&] { return !nodes.groups().isEmpty(); }, 15000));
    EXPECT_FALSE(nodes.loading());
    EXPECT_EQ(nodes.groupNames().size(), 4);
    ASSERT_TRUE(test::waitUntilSettled());
    // The same object as before: the loader page is hidden once the tabs are back.
    EXPECT_FALSE(loaderPage->property("visible").toBool());
}

TEST_F(NodesScreen, ScrollsToTheCurrentNodeOnceAndSelectsItInEveryGroup)
{
    signInAndGoHome(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"));
    // A node of a group the backend no longer lists.
    Node current = madeUpGroup(QStringLiteral("大量"), 1001, 30).items[24];
    // Index 24 of the made-up group is id 1001 + 24 = 1025, which the groups from the backend do
    // not contain.
    NodesController &nodes = openNodes(current);
    QObject *nodesPage = page("/nodes");

    // Its group is gone: the first tab, not scrolled.
    EXPECT_EQ(nodes.initialIndex(), 0);
    EXPECT_TRUE(nodes.currentPosition().isEmpty());
    QQuickItem *first = list(nodesPage, 0);
    ASSERT_TRUE(first);
    // A Flickable at rest at its top has contentY at minus its top margin, not at 0.
    EXPECT_DOUBLE_EQ(first->property("contentY").toDouble(), -first->property("topMargin").toDouble());

    // 30 nodes with the current one at 25, also listed in a second group.
    NodeGroup other = madeUpGroup(QStringLiteral("其他"), 2001, 3);
    // The second group becomes 2001, 1025, 2002, 2003: the current node sits in the middle, so a
    // selection by position would show up as wrong.
    other.items.insert(1, current);
    nodes.setGroups({madeUpGroup(QStringLiteral("大量"), 1001, 30), other});
    // New groups mean new lists with their own scroll to the current node, so the list is looked
    // up again once that has ended.
    ASSERT_TRUE(listsSettled());
    ASSERT_EQ(nodes.initialIndex(), 0);
    // The position counts from 1: index 24 gives 25, out of 30. With the node in both groups the
    // first one decides the tab and the position.
    EXPECT_EQ(nodes.currentPosition(), QVariantList({25, 30}));
    QQuickItem *crowded = list(nodesPage, 0);
    ASSERT_TRUE(crowded);
    const double height = crowded->height();
    // Worked out from the real height of the list, so the test does not depend on the window size.
    // An offset of 0 would mean there was nothing to scroll, and the checks below would prove
    // nothing.
    const double offset = NodesController::scrollOffset(25, 30, height);
    ASSERT_GT(offset, 0) << "list height " << height;
    EXPECT_DOUBLE_EQ(crowded->property("contentY").toDouble(), offset - crowded->property("topMargin").toDouble());
    EXPECT_EQ(selectedIds(crowded), QList<qint64>({current.id}));
    // The current tile is on screen.
    const double tileTop = 24 * NodesController::kTileHeight;
    // Checks the offset without using its formula: 24 tiles lie above the 25th, and the whole tile
    // has to fit between contentY and contentY plus the list's height.
    const double top = crowded->property("contentY").toDouble();
    EXPECT_GE(tileTop, top);
    EXPECT_LE(tileTop + NodesController::kTileHeight, top + height);

    QObject *tabPage = one(nodesPage, QStringLiteral("nodesTabPage"));
    tabPage->setProperty("currentIndex", 1);
    ASSERT_TRUE(listsSettled());
    QQuickItem *second = list(nodesPage, 1);
    ASSERT_TRUE(second);
    // The same id is marked in the second group too, so selection goes by node and not by the tab
    // the screen opened on.
    EXPECT_EQ(selectedIds(second), QList<qint64>({current.id}));
}

TEST_F(NodesScreen, MenuShowsTheAccountAndSwitchesOrLogsOut)
{
    signInAndGoHome(QStringLiteral("10000002"), QStringLiteral("lite1234"));
    HomeController &home = *HomeController::find();
    ASSERT_TRUE(test::waitUntil([&] { return !home.officialUrl().isEmpty(); }, 15000));
    // Made as the drawer opens; a popup's content hangs off the page as an object only.
    EXPECT_FALSE(page("/home")->findChild<QObject *>(QStringLiteral("menuPage")));
    home.toggleDrawer();
    ASSERT_TRUE(test::waitUntilOpened(page("/home")->findChild<QObject *>(QStringLiteral("homeDrawer"))));
    ASSERT_TRUE(test::waitUntilSettled());
    QObject *menu = page("/home")->findChild<QObject *>(QStringLiteral("menuPage"));
    ASSERT_TRUE(menu);

    QObject *username = one(menu, QStringLiteral("menuUsername"));
    QObject *email = one(menu, QStringLiteral("menuEmail"));
    QObject *account = one(menu, QStringLiteral("menuAccountButton"));
    ASSERT_TRUE(username && email && account);
    EXPECT_EQ(username->property("text").toString(), UserService::instance().username());
    const QString expectedEmail = UserService::instance().email().isEmpty() ? QStringLiteral("未綁定電郵") : UserService::instance().email();
    EXPECT_EQ(email->property("text").toString(), expectedEmail);
    QStringList labels;
    for (QObject *item : named(menu, QStringLiteral("menuItem")))
        labels.append(item->property("label").toString());
    EXPECT_TRUE(labels.contains(QStringLiteral("官方網站")));
    EXPECT_EQ(labels.size(), 8);

    // Without a password the button switches account, over the home screen.
    test::await(UserService::instance().update({{QStringLiteral("passwordSet"), false}, {QStringLiteral("email"), QString()}}));
    EXPECT_EQ(account->property("text").toString(), QStringLiteral("切換帳號"));
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("未綁定電郵"));
    UserService::instance().setNewVersion(true);
    ASSERT_TRUE(test::waitUntilSettled());
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        ASSERT_TRUE(test::waitUntilThemed());
        shoot(dark ? QStringLiteral("menu-dark") : QStringLiteral("menu-light"));
    }
    Theme::instance().setDark(false);
    QMetaObject::invokeMethod(account, "clicked");
    ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/login"); }));
    EXPECT_FALSE(home.drawerOpen());
    EXPECT_TRUE(SessionService::instance().isLogged());
    EXPECT_TRUE(page("/home"));
    Navigator::instance().back();
    ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/home"); }));

    // With a password set it logs out: the welcome screen replaces the stack,
    // no message; the stored account then opens the log-in screen over it.
    test::await(UserService::instance().update({{QStringLiteral("passwordSet"), true}}));
    EXPECT_EQ(account->property("text").toString(), QStringLiteral("登出"));
    QMetaObject::invokeMethod(account, "clicked");
    const auto routes = [] {
        QStringList names;
        for (const auto &entry : Navigator::instance().stack())
            names.append(entry.name);
        return names;
    };
    ASSERT_TRUE(test::waitUntil([&] { return routes() == QStringList({QStringLiteral("/welcome"), QStringLiteral("/login")}); }, 10000))
        << routes().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(SessionService::instance().isLogged());
    ASSERT_TRUE(test::waitUntilSettled());
    // Whatever the log-out queued has run.
    ASSERT_TRUE(test::waitForQueuedWork());
    EXPECT_NE(Messenger::instance().text(), QString::fromUtf8(api::kSessionExpiredText));
}
