// TiroVPN: starts the application (one per user), installs the
// proxy-settings helper when it is missing, loads the library App and answers
// its platform channel.
#include "MainWindow.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tiro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tiro"));
    // The window's close button never ends the process by itself.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch brings the first one's window forward and ends.
    SingleInstance instance(SingleInstance::defaultFolder());
    if (!instance.claim())
        return 0;

    MainWindow host;
    QObject::connect(&instance, &SingleInstance::activationRequested, &host, &MainWindow::bringForward);
    host.installHelperIfMissing();

    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TIRO_APP_LIBRARY)));
    auto appMain = reinterpret_cast<TiroAppMainFn>(library.resolve(TIRO_APP_MAIN_SYMBOL));
    if (!appMain) {
        std::fprintf(stderr, "TiroVPN: cannot load the application library: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    TiroEndpoint libraryEndpoint{};
    if (appMain(host.endpoint(), &libraryEndpoint) != 0)
        return 1;
    host.setLibrary(libraryEndpoint);

    return app.exec();
}
