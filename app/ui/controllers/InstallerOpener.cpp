/*
 * Opens a local file through the desktop, or through a replacement handler while one is set.
 */
#include "controllers/InstallerOpener.h"

#include "util/Logging.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// The one handler slot, built on first use and empty until setHandler fills it.
InstallerOpener::Handler &handler()
{
    static InstallerOpener::Handler current;
    return current;
}

} // namespace

bool InstallerOpener::open(const QString &path)
{
    if (handler())
        return handler()(path);
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
        qCWarning(lcApp) << "the desktop did not open the installer" << path;
    return opened;
}

void InstallerOpener::setHandler(Handler replacement)
{
    handler() = std::move(replacement);
}
