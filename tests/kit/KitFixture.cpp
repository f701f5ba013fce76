/*
 * Runs the real application around each Kit test and supplies the steps for driving it. SetUp
 * starts it and waits for the welcome screen; a test then pushes routes or builds QML snippets,
 * waits for them to come to rest and clicks; TearDown stops it and clears what it left. The
 * navigator, the services and the preferences file are shared by the whole process, so that
 * clearing keeps tests independent.
 */
#include "KitFixture.h"

#include "kit/LoaderState.h"
#include "kit/Navigator.h"
#include "main/Startup.h"
#include "main/TiroApp.h"
#include "settings/PreferencesStore.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"
#include "settings/AppInfo.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

void Kit::SetUp()
{
    // The instance outlives a test, so a fresh value is assigned over whatever the previous one
    // left.
    AppInfo::_instance() = AppInfo();
    test::await(Startup::main());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can rely on a window.
    ASSERT_NE(window(), nullptr);
    // The start-up screen replaces the whole stack after two seconds.
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/welcome"); }, 6000));
}

void Kit::TearDown()
{
    // The application stops while its services are still registered. The preferences file goes
    // after that, so that anything saved up to then is removed too, and events still queued run
    // before the next test starts.
    TiroApp::stop();
    ServiceRegistry::instance().clear();
    QFile::remove(PreferencesStore::defaultPath());
    QCoreApplication::processEvents();
}

QQuickWindow *Kit::window()
{
    return Navigator::instance().window();
}

QString Kit::route()
{
    return Navigator::instance().currentRouteName();
}

QQuickItem *Kit::open(const QString &name, const QVariantMap &arguments)
{
    Navigator::instance().pushNamed(name, arguments);
    // The page is taken from the top of the stack right after the push. If it is no item the cast
    // gives null, which the wait below reports as a failure; the caller still gets the null and
    // has to check it.
    auto *page = qobject_cast<QQuickItem *>(Navigator::instance().stack().back().object.data());
    // The stack view animates the push; wait until the page is in place.
    EXPECT_TRUE(test::waitUntil([page] { return page && page->isVisible() && page->x() == 0; })) << name.toStdString();
    EXPECT_TRUE(waitUntilSettled()) << name.toStdString();
    return page;
}

QQuickItem *Kit::openGalleryPart(const QString &part)
{
    QQuickItem *gallery = open(QStringLiteral("/gallery?part=") + part);
    auto *loader = find<QQuickItem>(gallery, QStringLiteral("galleryPart"));
    return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
}

QObject *Kit::make(const QByteArray &qml)
{
    QQmlEngine *engine = Navigator::instance().engine();
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tiro\n" + qml, QUrl(QStringLiteral("qrc:/kit-test.qml")));
    QObject *object = component.create();
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        item->setParentItem(window()->contentItem());
        // The parent item only makes it visible; this parent owns it, so it goes with the window
        // unless a test deletes it earlier. An object that is no item gets no parent and is left
        // to the caller.
        object->setParent(window()->contentItem());
    }
    return object;
}

QQuickItem *Kit::stackView()
{
    return find(window(), QStringLiteral("navigationStack"));
}

bool Kit::waitUntilSettled()
{
    QQuickItem *stack = stackView();
    // The transition must end first, as the polish wait only covers layout that is still pending.
    return stack && test::waitUntil([stack] { return !stack->property("busy").toBool(); })
        && QQuickTest::qWaitForPolish(window());
}

bool Kit::waitUntilLoaded(QObject *root)
{
    return root && test::waitUntil([root] {
        // Looked up afresh on each poll, so loaders created meanwhile count too. With no loaders
        // under root the wait ends at once.
        const QList<LoaderState *> loaders = root->findChildren<LoaderState *>();
        return std::none_of(loaders.begin(), loaders.end(), [](const LoaderState *loader) { return loader->status() == LoaderState::Waiting; });
    });
}

bool Kit::animating(QObject *root)
{
    for (const QObject *child : root->findChildren<QObject *>()) {
        // The animation base class is private to Qt Quick, hence the check by class name and
        // property.
        if (child->inherits("QQuickAbstractAnimation") && child->property("running").toBool())
            return true;
    }
    return false;
}

void Kit::click(QQuickItem *item)
{
    // A failed assertion leaves only this function; the calling test carries on.
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // Delivered at once: the handlers have run when it returns.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}
