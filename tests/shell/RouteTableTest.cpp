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
        AppInfo::_instance() = AppInfo();
        test::await(Startup::main());
        ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/welcome"); },
                                    6000));
    }
    void TearDown() override
    {
        TiroApp::stop();
        ServiceRegistry::instance().clear();
        QFile::remove(PreferencesStore::defaultPath());
        QCoreApplication::processEvents();
    }
};

bool isPlaceholder(const QObject *page)
{
    return QByteArray(page->metaObject()->className()).startsWith("PlaceholderPage");
}

QString propertyNameFor(QString controller)
{
    controller[0] = controller[0].toLower();
    return controller;
}

} // namespace

TEST_F(RouteScreens, EveryRouteNotAmongTheScreensToComeShowsItsScreenWithItsControllers)
{
    auto &navigator = Navigator::instance();
    int opened = 0;
    for (const Route &route : Routes::table()) {
        if (Routes::screensToCome().contains(route.path))
            continue;
        navigator.pushNamed(route.path);
        ASSERT_EQ(navigator.currentRouteName(), route.path);
        const QPointer<QObject> page = navigator.stack().back().object.data();
        ASSERT_TRUE(page) << route.path.toStdString() << ": the screen was not built";
        EXPECT_FALSE(isPlaceholder(page)) << route.path.toStdString() << " shows the placeholder";
        for (const QString &controller : route.controllers) {
            EXPECT_TRUE(page->property(propertyNameFor(controller).toUtf8().constData()).value<QObject *>())
                << route.path.toStdString() << " did not give its screen " << controller.toStdString();
        }
        ++opened;
        // Gone before the next one, so that no screen acts on its own (the
        // start-up screen would replace the stack).
        navigator.back();
        ASSERT_TRUE(test::waitUntil([&] { return page.isNull(); }, 5000)) << route.path.toStdString();
    }
    EXPECT_EQ(opened, int(Routes::table().size()) - int(Routes::screensToCome().size()));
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
    const RouteCheck::Lookup lookup{[&](const QString &page) { return pages.contains(page); },
                                    [&](const QString &controller) { return controllers.contains(controller); }};
    struct Case {
        const char *name;
        QStringList toCome;
        QStringList faults;
    };
    const Case cases[] = {
        {"routes without their screen or controller listed", {"/later", "/half"}, {}},
        {"a missing page", {"/half"},
         {"/later has no page LaterPage, no controller LaterController"}},
        {"a missing controller", {"/later"}, {"/half has no controller LaterController"}},
        {"a listed route that has everything", {"/later", "/half", "/bare"},
         {"/bare has its screen: take it off the screens to come"}},
        {"a listed name that is no route", {"/later", "/half", "/gone"},
         {"/gone is among the screens to come but is no route"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RouteCheck::faults(routes, c.toCome, lookup), c.faults) << c.name;
}
