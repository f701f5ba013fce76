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
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <memory>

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

} // namespace

void TiroApp::start()
{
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
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/app_icon.svg")));
    Theme::instance().loadFromSettings();
    ControllerTable::define();
    if (Routes::inDevelopment())
        RouteCheck::verify();
    Navigator::instance().setRouteOpener(&RouteOpener::open);
    Messenger::instance().setDiagnoseRoute(QLatin1String(Routes::kDiagnose));

    auto &engine = engineSlot();
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->addImageProvider(QLatin1String(TintedImages::kProvider), new TintedImageProvider);
    // The services go with the process, so that their destructors run (the
    // connection puts the desktop settings back); the view that uses them goes first.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        TiroApp::stop();
        ServiceRegistry::instance().clear();
    });
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Tiro/main/TiroAppWindow.qml")));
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
}

QQmlApplicationEngine *TiroApp::engine()
{
    return engineSlot().get();
}

void TiroApp::stop()
{
    Navigator::instance().detach();
    engineSlot().reset();
}
