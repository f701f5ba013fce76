/*
 * Checks the route table from two sides. One test starts the application, pushes each route of
 * Routes::table() and compares the page on top of the stack with the route's entry. The other
 * needs no running application: it gives RouteCheck::faults a small hand-made table and lookups,
 * and compares the messages. The walk through the real table relies on start-up having reached
 * /welcome, and on each page being destroyed before the next push.
 */
#include "kit/Navigator.h"
#include "main/RouteCheck.h"
#include "main/Routes.h"
#include "main/Startup.h"
#include "main/TiroApp.h"
#include "settings/PreferencesStore.h"
#include "runtime/ServiceRegistry.h"
#include "support/TestSupport.h"
#include "settings/AppInfo.h"

#include <QFile>
#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The application under the development profile, which refuses to start
// with a route table that is not sound.
class RouteScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        // AppInfo is shared by the whole process, so values set by an earlier test are dropped
        // before start-up reads them.
        AppInfo::_instance() = AppInfo();
        test::await(Startup::main());
        ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/welcome"); },
                                    6000));
    }
    void TearDown() override
    {
        TiroApp::stop();
        ServiceRegistry::instance().clear();
        // Stored preferences would otherwise carry over into the next start.
        QFile::remove(PreferencesStore::defaultPath());
        QCoreApplication::processEvents();
    }
};

// A screen built from the route's own page file (QML names its type after the file).
bool isScreenOf(const QObject *page, const QString &pageName)
{
    // Including the suffix makes the match exact: PayPage accepts PayPage_QMLTYPE_7 but not
    // PayPageExtra_QMLTYPE_7.
    return QString::fromLatin1(page->metaObject()->className()).startsWith(pageName + QStringLiteral("_QMLTYPE"));
}

// PayController becomes payController. The name must not be empty, as its first character is
// written to.
QString propertyNameFor(QString controller)
{
    controller[0] = controller[0].toLower();
    return controller;
}

} // namespace

TEST_F(RouteScreens, EveryRouteShowsItsScreenWithItsControllers)
{
    auto &navigator = Navigator::instance();
    int opened = 0;
    for (const Route &route : Routes::table()) {
        navigator.pushNamed(route.path);
        ASSERT_EQ(navigator.currentRouteName(), route.path);
        // The QPointer turns null when the page is destroyed, which the wait after back() relies
        // on.
        const QPointer<QObject> page = navigator.stack().back().object.data();
        ASSERT_TRUE(page) << route.path.toStdString() << ": the screen was not built";
        EXPECT_TRUE(isScreenOf(page, route.page))
            << route.path.toStdString() << " shows " << page->metaObject()->className() << ", not " << route.page.toStdString();
        for (const QString &controller : route.controllers) {
            // A missing property gives an invalid QVariant and thus a null pointer, so an
            // undeclared controller fails just like an unset one.
            EXPECT_TRUE(page->property(propertyNameFor(controller).toUtf8().constData()).value<QObject *>())
                << route.path.toStdString() << " did not give its screen " << controller.toStdString();
        }
        ++opened;
        // Gone before the next one, so that no screen acts on its own (the
        // start-up screen would replace the stack).
        navigator.back();
        ASSERT_TRUE(test::waitUntil([&] { return page.isNull(); }, 5000)) << route.path.toStdString();
    }
    EXPECT_EQ(opened, int(Routes::table().size()));
}

TEST(RouteCheck, NamesEveryRouteThatWouldLoseItsScreen)
{
    const auto route = [](const char *path, const char *page, QStringList controllers) {
        Route r;
        r.path = QString::fromLatin1(path);
        r.page = QString::fromLatin1(page);
        r.controllers = std::move(controllers);
        return r;
    };
    const std::vector<Route> routes{
        route("/done", "DonePage", {QStringLiteral("DoneController")}),
        route("/bare", "BarePage", {}),
        route("/later", "LaterPage", {QStringLiteral("LaterController")}),
        route("/half", "DonePage", {QStringLiteral("LaterController")}),
    };
    const QSet<QString> pages{QStringLiteral("DonePage"), QStringLiteral("BarePage")};
    const QSet<QString> controllers{QStringLiteral("DoneController")};
    // Both lambdas hold the sets by reference, so the sets must outlive the lookup.
    const RouteCheck::Lookup lookup{[&](const QString &page) { return pages.contains(page); },
                                    [&](const QString &controller) { return controllers.contains(controller); }};
    // List equality also fixes the order: faults follow the table, and a missing page is named
    // before a missing controller.
    EXPECT_EQ(RouteCheck::faults(routes, lookup),
              (QStringList{QStringLiteral("/later has no page LaterPage, no controller LaterController"),
                           QStringLiteral("/half has no controller LaterController")}));
    // /bare shows that a route without controllers is sound.
    const std::vector<Route> sound{routes[0], routes[1]};
    EXPECT_TRUE(RouteCheck::faults(sound, lookup).isEmpty());
}
