/*
 * Asks the backend for an offer, shows it in a dialog and, on confirmation, opens a web address or
 * downloads an installer and opens that. The checking flag covers the request and the dialog after
 * it, so a second check in that time is dropped. The coroutines can outlast this object, so they
 * test a guarded pointer after waiting before they touch it. The installer path is set after a
 * verified download and cleared by the next check.
 */
#include "controllers/Version.h"

#include "controllers/InstallerDownload.h"
#include "controllers/InstallerOpener.h"
#include "http/TransportError.h"
#include "kit/AppAlertDialog.h"
#include "kit/Messenger.h"
#include "kit/Navigator.h"
#include "kit/UrlOpener.h"
#include "rpc/JrpcError.h"
#include "rpc/SystemProxy.h"
#include "runtime/PlatformChannelService.h"
#include "services/UserService.h"
#include "util/Logging.h"

#include <QFile>

namespace {

// The notes as the dialog's body: plain text, line breaks kept.
QString notesText(const QString &notes)
{
    // Escaping has to come first: markup in the notes then shows as plain text, while the break
    // tags put in afterwards stay intact.
    return notes.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

Version::Version(QObject *parent) : QObject(parent)
{
    // The flag lives in the user service, so an offer found by one checker shows in the others
    // too.
    connect(&UserService::instance(), &UserService::newVersionChanged, this, &Version::newVersionChanged);
}

Version::~Version() = default;

bool Version::newVersion() const
{
    return UserService::instance().newVersion();
}

void Version::setChecking(bool checking)
{
    if (checking == m_checking)
        return;
    m_checking = checking;
    Q_EMIT checkingChanged();
}

void Version::check(bool manual)
{
    checkVersion(manual);
}

QCoro::Task<void> Version::checkVersion(bool manual)
{
    QPointer<Version> self(this);
    // Also protects the installer below: while a dialog is open the flag is still set, so another
    // check on this object cannot delete the file that dialog may open.
    if (m_checking)
        co_return;
    // The installer of an earlier check is not offered again.
    if (m_installer) {
        if (QFile::exists(*m_installer))
            QFile::remove(*m_installer);
        m_installer.reset();
    }
    setChecking(true);
    std::optional<QJsonObject> offer;
    try {
        offer = co_await SystemProxy::instance().checkVersion(manual);
    } catch (const JrpcError &) {
        // An automatic check fails silently; one the user asked for says why. Either way the flag
        // is lowered, or later checks would be turned away.
        if (manual)
            Messenger::instance().showServiceError();
        if (self)
            setChecking(false);
        co_return;
    } catch (const TransportError &) {
        if (manual)
            Messenger::instance().showWithUrl();
        if (self)
            setChecking(false);
        co_return;
    } catch (...) {
        // Other errors go on to the caller, but the flag must be lowered first for the same
        // reason.
        if (self)
            setChecking(false);
        throw;
    }
    if (!self)
        co_return;
    // No offer means there is nothing newer, which is told only to a user who asked.
    if (!offer) {
        if (manual)
            Messenger::instance().show(QString::fromUtf8(kLatest));
        setChecking(false);
        co_return;
    }

    const QString name = offer->value(QStringLiteral("name")).toString();
    const QString notes = offer->value(QStringLiteral("notes")).toString();
    const QString uri = offer->value(QStringLiteral("uri")).toString();
    const int type = offer->value(QStringLiteral("type")).toInt();
    const int level = offer->value(QStringLiteral("level")).toInt();
    const bool force = offer->value(QStringLiteral("force")).toBool(false);
    // Set before deciding on the dialog, so an offer that opens none still raises the badge.
    UserService::instance().setNewVersion(true);

    // An automatic check that finds level 0 stops at the badge, while level 1 opens the dialog. A
    // manual check opens it at any level.
    if (manual || level > 0) {
        AlertOptions options;
        options.title = QString::fromUtf8(kTitle) + name;
        // Type 1 is an installer to download; other types are an address to visit. confirm() makes
        // the same split, so the two must change together.
        options.okLabel = QString::fromUtf8(type == 1 ? kUpgrade : kVisit);
        options.cancelLabel = QString::fromUtf8(force ? kQuit : kCancel);
        options.dismissible = !force;
        // Confirming keeps the dialog open.
        options.onOk = [self, type, uri] {
            if (self)
                self->confirm(type, uri);
        };
        // A forced offer cannot be dismissed, and its second button ends the application instead
        // of closing the dialog.
        if (force) {
            options.onCancel = [] { PlatformChannelService::instance().terminate(); };
        }
        const QVariant body = notesText(notes);
        // Waits until the dialog is closed, which keeps the checking flag up for as long as it
        // shows.
        co_await AppAlertDialog::show(body, options);
    }
    if (self)
        setChecking(false);
}

void Version::confirm(int type, const QString &uri)
{
    if (type != 1) {
        openUrl(uri);
        return;
    }
    // As the dialog stays open, its button can be pressed again. A finished installer is opened
    // once more, a running download is left alone, and after a failed or cancelled one a new
    // download starts.
    if (m_installer && QFile::exists(*m_installer)) {
        InstallerOpener::open(*m_installer);
        return;
    }
    if (m_download && m_download->status() == InstallerDownload::Running)
        return;
    _startUpgrade(uri);
}

QCoro::Task<void> Version::_startUpgrade(QString uri)
{
    QPointer<Version> self(this);
    // Checked before anything is created, so a refused address leaves neither a download nor a
    // dialog.
    if (!InstallerDownload::isAllowedAddress(uri)) {
        qCWarning(lcApp) << "installer address refused:" << uri;
        Messenger::instance().show(QString::fromUtf8(kBadAddress));
        co_return;
    }
    // The download is a child of this object and is destroyed with it, so both pointers are tested
    // once the run ends.
    auto *download = new InstallerDownload(uri, InstallerDownload::targetPathFor(uri), this);
    QPointer<InstallerDownload> guard(download);
    m_download = download;

    Navigator &navigator = Navigator::instance();
    QObject *popup = navigator.createFromQml(QStringLiteral("pages/about/DownloadDialog.qml"),
                                             {{QStringLiteral("download"), QVariant::fromValue<QObject *>(download)}});
    // The popup may be null when the page cannot be created; the download then runs without a
    // dialog. It may also be gone by the time the run ends.
    QPointer<QObject> dialog(popup);
    if (popup) {
        // Only its button closes it.
        navigator.openDialog(QString::fromUtf8(kDownloadDialog), popup, /*dismissible=*/false);
    }
    Q_EMIT downloadStarted();
    const bool verified = co_await download->run();
    if (!self || !guard)
        co_return;
    // A cancelled download closes its dialog from here; for other results this method leaves the
    // dialog as it is.
    if (guard->status() == InstallerDownload::Cancelled && dialog)
        navigator.closeDialog(dialog, QVariant());
    if (!verified)
        co_return;
    // Kept only after verification, so confirm() never opens a partial file through this path.
    m_installer = guard->target();
    InstallerOpener::open(*m_installer);
}
