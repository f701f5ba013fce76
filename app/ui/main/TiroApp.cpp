#include "main/TiroApp.h"

#include "kit/FrameTrace.h"
#include "kit/Messenger.h"
#include "kit/Navigator.h"
#include "kit/Theme.h"
#include "kit/TintedImages.h"
#include "main/ControllerTable.h"
#include "main/RouteCheck.h"
#include "main/RouteOpener.h"
#include "main/Routes.h"
#include "runtime/ServiceRegistry.h"
#include "settings/AppInfo.h"
#include "util/Logging.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Never destroyed by the exit handlers: quitting resets it on the main
// thread (stop()). When the display goes away, Xlib or Qt calls exit() on the
// render or X reader thread, and tearing the window down there deadlocks on
// the render thread or crashes.
std::unique_ptr<QQmlApplicationEngine> &engineSlot()
{
    static auto *engine = new std::unique_ptr<QQmlApplicationEngine>;
    return *engine;
}

// What preload() started compiling, held until the first screens are made.
std::vector<QPointer<QQmlComponent>> &preloaded()
{
    static std::vector<QPointer<QQmlComponent>> components;
    return components;
}

QUrl windowUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tiro/main/TiroAppWindow.qml"));
}

} // namespace

void TiroApp::preload()
{
    auto &engine = engineSlot();
    if (engine)
        return;
    // One supported locale; the toolkit's own controls follow it.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong));
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    // CJK glyphs come from Noto; everything else falls back from it.
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setStyleHint(QFont::SansSerif);
    QGuiApplication::setFont(font);

    engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->addImageProvider(QLatin1String(TintedImages::kProvider), new TintedImageProvider);
    // Compiled on the engine's loader thread, with the modules they import
    // (the style's plugin, its fonts), while the services start; start()
    // then finds them ready. Nothing is created from them here.
    const QString startupPage = RouteOpener::pageFile(Routes::find(QLatin1String(Routes::kStartup)).page);
    for (const QUrl &url : {windowUrl(), Navigator::qmlUrl(startupPage)})
        preloaded().emplace_back(new QQmlComponent(engine.get(), url, QQmlComponent::Asynchronous, engine.get()));
}

void TiroApp::servePreload()
{
    // The loader thread sets up each module it imports on the main thread:
    // it posts an event of this type there and waits until it is handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::User);
}

void TiroApp::start()
{
    preload();
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/app_icon.svg")));
    Theme::instance().loadFromSettings();
    ControllerTable::define();
    if (Routes::inDevelopment())
        RouteCheck::verify();
    Navigator::instance().setRouteOpener(&RouteOpener::open);
    Messenger::instance().setDiagnoseRoute(QLatin1String(Routes::kDiagnose));

    auto &engine = engineSlot();
    // The services go with the process, so that their destructors run (the
    // connection puts the desktop settings back); the view that uses them goes first.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        TiroApp::stop();
        ServiceRegistry::instance().clear();
    });
    engine->load(windowUrl());
    if (engine->rootObjects().isEmpty()) {
        qCCritical(lcApp) << "the root view could not be loaded";
        return;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    if (window)
        window->setTitle(AppInfo::_instance().appName);
    FrameTrace::markNextFrame(window, QStringLiteral("first-frame"));
    QObject *stackView = window ? window->findChild<QObject *>(QStringLiteral("navigationStack")) : nullptr;
    Navigator::instance().attach(engine.get(), window, stackView);
    Navigator::instance().pushNamed(QLatin1String(Routes::kStartup));
    for (const auto &component : std::exchange(preloaded(), {}))
        delete component.data();
}

QQmlApplicationEngine *TiroApp::engine()
{
    return engineSlot().get();
}

void TiroApp::stop()
{
    // The navigator was given the engine, the window and the stack view, so it has to let go of
    // them before the reset destroys them.
    Navigator::instance().detach();
    engineSlot().reset();
}
