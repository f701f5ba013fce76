// TiroVPN (the command "tiro"): starts the application (one per user),
// installs the proxy-settings helper when it is missing or older, loads the
// library App and answers its platform channel.
#include "AppLibrary.h"
#include "GlobalShareContext.h"
#include "MainWindow.h"
#include "PluginWarmUp.h"
#include "RendererChoice.h"
#include "SingleInstance.h"

#include "BuildConfig.h"

#include <QApplication>

#include <cstdio>
#include <optional>

#include <unistd.h>

int main(int argc, char **argv)
{
    // Chromium's sandbox (the payment web view) cannot run as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The scene graph packs small pictures into one shared texture, 512x1024
    // (2 MB) by default on a desktop screen; ours are icons and flags, so a
    // quarter of that holds them, and another page is added if it fills.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "256");
    }
    // Loading and linking the library takes about as long as making the
    // application object: the two go side by side. A private library folder
    // beside the program's: the installed tree can move.
    AppLibrary library(QStringLiteral(TIRO_APP_LIBRARY));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tiro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tiro"));
    // The desktop shell groups the window with the desktop entry of this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(BuildConfig::kAppId.data(), BuildConfig::kAppId.size()));
    // The window's close button never ends the process by itself.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch brings the first one's window forward and ends.
    SingleInstance instance(SingleInstance::defaultFolder());
    if (!instance.claim())
        return 0;

    PluginWarmUp plugins;
    MainWindow host;
    QObject::connect(&instance, &SingleInstance::activationRequested, &host, &MainWindow::bringForward);
    host.installHelper();

    auto appMain = library.entry();
    if (!appMain) {
        std::fprintf(stderr, "tiro: cannot load the application library: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    // Windows drawn through OpenGL share a context, made while the library
    // starts its services and views (after its own loading, which would only
    // wait for the driver's). Drawn in software they need none at start.
    std::optional<GlobalShareContext> shareContext;
    if (!RendererChoice::apply())
        shareContext.emplace();
    TiroEndpoint libraryEndpoint{};
    if (appMain(host.endpoint(), &libraryEndpoint) != 0)
        return 1;
    host.setLibrary(libraryEndpoint);

    return app.exec();
}
