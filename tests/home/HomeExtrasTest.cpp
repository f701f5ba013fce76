// The connect screen's panels in the real window against the development
// services: the banner carousel and its plan panel, and the website sheet,
// whose shortcut connects through a real local client and node before it
// hands the site to the desktop. With TIRO_SCREENSHOT_DIR set the screens
// are kept for a look, light and dark.
#include "ConnectingAppFixture.h"

#include "support/DevStack.h"
#include "support/ScreenWaits.h"

#include "controllers/ConnectController.h"
#include "controllers/ConnectSwiperState.h"
#include "controllers/DataQuotaState.h"
#include "controllers/DateCounterState.h"
#include "controllers/WebsiteOpener.h"
#include "kit/AppAlertDialog.h"
#include "kit/SwiperController.h"
#include "kit/SwiperState.h"
#include "kit/Theme.h"
#include "kit/UrlOpener.h"
#include "proxy/HttpProxy.h"
#include "proxy/Profile.h"
#include "rpc/NodeProxy.h"
#include "rpc/UserProxy.h"
#include "services/NodeService.h"
#include "services/UserService.h"
#include "services/VpnService.h"
#include "util/Formatting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrlQuery>
#include <QtTest/QTest>

#include <chrono>

namespace {

// Stands in for the desktop's web browser.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Whether the VPN was up when each site was handed over.
    QList<bool> connectedThen;

public Q_SLOTS:
    void open(const QUrl &url)
    {
        opened.append(url);
        connectedThen.append(VpnService::instance().isConnected());
    }
};

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    if (auto *child = root->findChild<QQuickItem *>(name))
        return child;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

QList<QQuickItem *> findItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        found += findItems(child, name);
    return found;
}

// Every picture under root with a source has been decoded.
bool picturesShown(QQuickItem *root)
{
    bool any = false;
    std::function<bool(QQuickItem *)> ready = [&](QQuickItem *item) {
        if (QByteArray(item->metaObject()->className()).startsWith("QQuickImage") && !item->property("source").toUrl().isEmpty()) {
            any = true;
            if (item->property("status").toInt() != 1)
                return false;
        }
        for (QQuickItem *child : item->childItems())
            if (!ready(child))
                return false;
        return true;
    };
    return ready(root) && any;
}

void click(QQuickItem *item)
{
    ASSERT_TRUE(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

class HomeExtras : public test::ConnectingAppFixture {
protected:
    static void SetUpTestSuite() { startServices(QStringLiteral("extras-devserver"), QStringLiteral("trx")); }


    static void signInAndGoHome(const QString &account, const QString &password)
    {
        // The start-up screen hands over first, or it would replace home.
        ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/welcome"); }, 15000));
        test::signIn(account, password, QStringLiteral("fp-extras-") + account);
        Navigator::instance().replaceAll(QStringLiteral("/home"));
        ASSERT_TRUE(ConnectController::find());
        ASSERT_TRUE(test::waitUntil([] { return UserService::instance().currentPlan().has_value(); }, 15000));
        // The home screen announces new coupons once: close that first.
        if (test::waitUntil([] { return Navigator::instance().isCurrentDialog(); }, 3000))
            Navigator::instance().back(false);
        ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/home"); }))
            << Navigator::instance().currentRouteName().toStdString();
        ASSERT_TRUE(test::waitUntilSettled());
    }

    static QQuickItem *homePage()
    {
        for (const auto &entry : Navigator::instance().stack())
            if (entry.name == QLatin1String("/home"))
                return qobject_cast<QQuickItem *>(entry.object);
        return nullptr;
    }
    static QQuickItem *carousel() { return findItem(homePage(), QStringLiteral("connectSwiper")); }
    static ConnectSwiperState *banners() { return carousel()->findChild<ConnectSwiperState *>(QStringLiteral("connectSwiperState")); }
    static SwiperController *pager() { return carousel()->findChild<SwiperController *>(); }
    static QQuickItem *swiper() { return findItem(carousel(), QStringLiteral("bannerSwiper")); }
    static SwiperState *swiperState() { return qvariant_cast<SwiperState *>(swiper()->property("swiperState")); }
    static int currentPage() { return swiper()->property("currentIndex").toInt(); }

    static bool showsPage(int index)
    {
        return test::waitUntil([index] { return swiper() && currentPage() == index; }) &&
            test::waitUntilStill(findItem(swiper(), QStringLiteral("swiperPages")));
    }

    // The banner in view (other pages are laid out above and below it).
    static QQuickItem *shownBanner()
    {
        const QPointF centre = swiper()->mapToScene(QPointF(swiper()->width() / 2, swiper()->height() / 2));
        for (QQuickItem *page : findItems(swiper(), QStringLiteral("bannerPage")))
            if (page->isVisible() && page->mapRectToScene(page->boundingRect()).contains(centre))
                return page;
        return nullptr;
    }

    // Fetches the banners again and waits for the answer to be taken in.
    static bool refreshBanners()
    {
        ConnectSwiperState *state = banners();
        bool done = false;
        QObject::connect(state, &ConnectSwiperState::bannersUpdated, state, [&done] { done = true; }, Qt::SingleShotConnection);
        state->_updateBanners();
        return test::waitUntil([&] { return done; }, 15000) && test::waitUntilSettled();
    }

    static void setBanners(const QJsonArray &list)
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("json"), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        const devtest::Reply reply = server.client().get(QStringLiteral("/__dev/ads?") + query.toString(QUrl::FullyEncoded));
        ASSERT_EQ(reply.status, 200) << QJsonDocument(reply.body).toJson().toStdString();
    }

    static void shoot(const QString &name)
    {
        // Announcements (new coupons) that came up meanwhile would hide the screen.
        while (Navigator::instance().isCurrentDialog())
            Navigator::instance().back(false);
        ASSERT_TRUE(test::shootBothThemes(name)) << name.toStdString();
    }

};

} // namespace

TEST_F(HomeExtras, CarouselPagesThroughTheBannersToThePlanPanel)
{
    ASSERT_NO_FATAL_FAILURE(signInAndGoHome(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123")));
    ASSERT_TRUE(carousel());
    ASSERT_TRUE(test::waitUntil([] { return banners()->banners().size() == 3; }, 15000));
    EXPECT_TRUE(banners()->refreshing());
    ASSERT_TRUE(showsPage(0));
    // Three banners and the plan panel, turning every 10 seconds.
    EXPECT_EQ(swiper()->property("count").toInt(), 4);
    EXPECT_EQ(swiperState()->timerPeriod(), ConnectSwiperState::kTurnMs);
    ASSERT_TRUE(test::waitUntil([] { return picturesShown(swiper()); }, 15000));
    shoot(QStringLiteral("home-banner"));

    // A tap on a banner with an in-program link opens its screen. The
    // carousel may have turned on while the screenshots were taken.
    for (int turns = 0; currentPage() != 0 && turns < 4; ++turns) {
        const int next = (currentPage() + 1) % 4;
        pager()->gotoNext();
        ASSERT_TRUE(showsPage(next));
    }
    click(shownBanner());
    ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/plans"); }));
    Navigator::instance().back();
    ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/home"); }));
    ASSERT_TRUE(test::waitUntilSettled());

    // Holding the carousel stops the turning; letting go resumes it with a
    // longer first pause. (The third banner leads nowhere, so the press is
    // only a press.)
    pager()->gotoNext();
    ASSERT_TRUE(showsPage(1));
    pager()->gotoNext();
    ASSERT_TRUE(showsPage(2));
    const QPoint middle = carousel()->mapToScene(QPointF(carousel()->width() / 3, carousel()->height() / 2)).toPoint();
    QTest::mousePress(carousel()->window(), Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(test::waitUntil([] { return swiperState()->timerPeriod() == 0; }));
    QTest::mouseRelease(carousel()->window(), Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(test::waitUntil([] { return swiperState()->timerPeriod() == ConnectSwiperState::kResumeMs; }));
    EXPECT_EQ(Navigator::instance().currentRouteName(), QStringLiteral("/home"));
    // From here on only the test turns the pages.
    pager()->stopAutoPlay();

    // The plan panel shows what the backend says of the PRO plan.
    pager()->gotoNext();
    ASSERT_TRUE(showsPage(3));
    const QList<UserPlan> plans = test::await(UserProxy::instance().plans());
    const auto current = std::find_if(plans.begin(), plans.end(), [](const UserPlan &p) { return p.state == 0; });
    ASSERT_NE(current, plans.end());
    ASSERT_EQ(current->type, 1);
    ASSERT_TRUE(current->expiresAt);
    QQuickItem *panel = findItem(swiper(), QStringLiteral("planPanel"));
    ASSERT_TRUE(panel);
    auto *data = findItem(panel, QStringLiteral("dataRing"))->findChild<DataQuotaState *>();
    ASSERT_TRUE(data);
    const QString left = toHumanSize(current->dataQuota - current->dataUsed);
    QQuickItem *amount = findItem(panel, QStringLiteral("dataAmount"));
    EXPECT_EQ(amount->property("number").toString() + amount->property("unit").toString(), left);
    EXPECT_NEAR(data->value(), double(current->dataUsed) / double(current->dataQuota), 1e-9);
    EXPECT_GT(data->value(), 0) << "the demo account has used some of its data";
    auto *time = findItem(panel, QStringLiteral("timeRing"))->findChild<DateCounterState *>();
    ASSERT_TRUE(time);
    const qint64 daysLeft = QDateTime::currentDateTimeUtc().secsTo(*current->expiresAt) / 86400;
    ASSERT_GE(daysLeft, 1);
    EXPECT_EQ(time->number(), QString::number(daysLeft));
    EXPECT_EQ(time->unit(), QStringLiteral("天"));
    EXPECT_EQ(time->planName(), QStringLiteral("PRO"));
    EXPECT_TRUE(time->ticking());
    shoot(QStringLiteral("home-rings"));

    // The same banners again: the pager stays where it is.
    const int key = banners()->pagerKey();
    ASSERT_TRUE(refreshBanners());
    EXPECT_EQ(banners()->pagerKey(), key);
    EXPECT_EQ(currentPage(), 3);

    // One of them leads elsewhere now: a new pager from the first page.
    QJsonArray changed;
    for (const QVariant &entry : banners()->bannersVariant())
        changed.append(QJsonObject::fromVariantMap(entry.toMap()));
    QJsonObject second = changed[1].toObject();
    second.insert(QStringLiteral("uri"), QStringLiteral("tiro:///support"));
    changed[1] = second;
    setBanners(changed);
    ASSERT_TRUE(refreshBanners());
    EXPECT_NE(banners()->pagerKey(), key);
    ASSERT_TRUE(showsPage(0));
    EXPECT_EQ(banners()->banners().at(1).uri, QStringLiteral("tiro:///support"));
    EXPECT_EQ(swiper()->property("count").toInt(), 4);

    // No banners: the plan panel alone, standing still.
    setBanners({});
    ASSERT_TRUE(refreshBanners());
    ASSERT_TRUE(showsPage(0));
    EXPECT_EQ(swiper()->property("count").toInt(), 1);
    EXPECT_FALSE(swiperState()->shouldLoop());
    EXPECT_EQ(swiperState()->timerPeriod(), 0);
    pager()->startAutoPlay();
    EXPECT_EQ(swiperState()->timerPeriod(), 0);
    ASSERT_TRUE(findItem(swiper(), QStringLiteral("planPanel")));

    // The panel leads to the user's plans.
    click(findItem(swiper(), QStringLiteral("planPanel")));
    EXPECT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/personal/plans"); }));
}

TEST_F(HomeExtras, WebsiteShortcutConnectsFirstThenOpensTheSite)
{
    ASSERT_NO_FATAL_FAILURE(signInAndGoHome(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123")));
    Browser browser;
    setUrlHandler(QStringLiteral("https"), &browser, "open");
    struct Unset {
        ~Unset() { unsetUrlHandler(QStringLiteral("https")); }
    } unset;

    // The node the connect goes through gets a real server.
    const std::optional<Node> recommended = test::await(NodeProxy::instance().recommended());
    ASSERT_TRUE(recommended);
    ASSERT_TRUE(test::waitUntil([&] { return NodeService::instance().current().id == recommended->id; }));
    const QJsonObject profile = test::await(NodeProxy::instance().acquire(recommended->id, recommended->nodeId));
    const std::optional<Profile> parsed = Profile::parse(profile.value("uri").toString());
    ASSERT_TRUE(parsed);
    test::NodeServer node(*parsed);
    ASSERT_TRUE(node.waitUntilUp());

    // The website button opens the sheet, made only now.
    ASSERT_TRUE(test::waitUntil([] { return ConnectController::find()->websites().size() == 7; }, 15000));
    QQuickItem *button = findItem(homePage(), QStringLiteral("websiteButton"));
    ASSERT_TRUE(test::waitUntil([&] { return button->isVisible() && button->isEnabled(); }));
    QObject *loader = findItem(homePage(), QStringLiteral("websiteSheetLoader"));
    ASSERT_TRUE(loader);
    EXPECT_FALSE(loader->property("item").value<QObject *>());
    click(button);
    ASSERT_TRUE(test::waitUntil([&] { return loader->property("item").value<QObject *>() != nullptr; }));
    QObject *sheet = loader->property("item").value<QObject *>();
    ASSERT_TRUE(test::waitUntilOpened(sheet));
    auto *content = sheet->property("contentItem").value<QQuickItem *>();
    const QList<QQuickItem *> tiles = findItems(content, QStringLiteral("websiteTile"));
    ASSERT_EQ(tiles.size(), 7);
    // At most 80 % of the window, its own node list loaded for the shortcuts.
    EXPECT_LE(sheet->property("height").toReal(), Navigator::instance().window()->height() * 0.8 + 0.5);
    EXPECT_TRUE(test::waitUntil([] { return !NodeService::instance().nodesMap().isEmpty(); }, 15000));
    ASSERT_TRUE(test::waitUntil([&] { return picturesShown(content); }, 15000));
    shoot(QStringLiteral("website-sheet"));

    // "新聞" suits every node: the offer to connect first.
    QQuickItem *news = tiles.at(2);
    ASSERT_EQ(news->property("modelData").toMap().value("name").toString(), QStringLiteral("新聞"));
    click(news);
    ASSERT_TRUE(test::waitUntil([] {
        return AppAlertDialog::currentDialogName() == QString::fromUtf8(WebsiteOpener::kConnectTitle);
    }));
    answerDialog(1);
    ASSERT_TRUE(test::waitUntil([&] { return !browser.opened.isEmpty(); }, 30000));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://news.tiro.test/"))});
    EXPECT_EQ(browser.connectedThen, QList<bool>{true});
    EXPECT_FALSE(Navigator::instance().isCurrentDialog()) << "the busy dialog has gone";
    EXPECT_EQ(NodeService::instance().current().id, recommended->id);

    // Connected now: another site opens without asking.
    QQuickItem *shop = tiles.at(4);
    ASSERT_EQ(shop->property("modelData").toMap().value("name").toString(), QStringLiteral("購物"));
    click(shop);
    ASSERT_TRUE(test::waitUntil([&] { return browser.opened.size() == 2; }, 15000));
    EXPECT_EQ(browser.opened.last(), QUrl(QStringLiteral("https://shop.tiro.test/")));
    EXPECT_FALSE(Navigator::instance().isCurrentDialog());

    // "社交" is better reached through node 1 or 2: the offer to change the
    // node, then the site through the new one.
    std::vector<std::unique_ptr<test::NodeServer>> others;
    for (const qint64 id : {1, 2}) {
        const Node other = NodeService::instance().nodesMap().value(id);
        ASSERT_EQ(other.id, id);
        const QJsonObject otherProfile = test::await(NodeProxy::instance().acquire(other.id, other.nodeId));
        const std::optional<Profile> otherParsed = Profile::parse(otherProfile.value("uri").toString());
        ASSERT_TRUE(otherParsed);
        others.push_back(std::make_unique<test::NodeServer>(*otherParsed));
        ASSERT_TRUE(others.back()->waitUntilUp());
    }
    QQuickItem *social = tiles.at(1);
    ASSERT_EQ(social->property("modelData").toMap().value("name").toString(), QStringLiteral("社交"));
    click(social);
    ASSERT_TRUE(test::waitUntil([] {
        return AppAlertDialog::currentDialogName() == QString::fromUtf8(WebsiteOpener::kSwitchTitle);
    }));
    answerDialog(1);
    ASSERT_TRUE(test::waitUntil([&] { return browser.opened.size() == 3; }, 30000));
    EXPECT_EQ(browser.opened.last(), QUrl(QStringLiteral("https://social.tiro.test/")));
    EXPECT_TRUE(browser.connectedThen.last());
    const qint64 now = NodeService::instance().current().id;
    EXPECT_TRUE(now == 1 || now == 2) << now;
    EXPECT_FALSE(Navigator::instance().isCurrentDialog());
}

#include "HomeExtrasTest.moc"
