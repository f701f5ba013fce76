/*
 * Downloads an installer, fetches its detached signature and accepts the file only if the
 * signature verifies, reporting to a dialog on the way. run() does the work: the HTTP client calls
 * progress(), which records the fraction and whether the last byte arrived, and finish() then sets
 * the final status. One cancel token covers both transfers, so cancel() can interrupt either.
 */
#include "controllers/InstallerDownload.h"

#include "http/HttpClient.h"
#include "kit/Messenger.h"
#include "util/InstallerSignature.h"
#include "util/Logging.h"
#include "zodevad/Zodevad.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kConnectTimeoutMs = 15'000;
constexpr int kReceiveTimeoutMs = 30'000;
// A detached Ed25519 signature is 64 bytes; anything much larger is not one.
constexpr int kSignatureLimit = 4096;

} // namespace

InstallerDownload::InstallerDownload(QString uri, QString target, QObject *parent)
    : QObject(parent), m_uri(std::move(uri)), m_target(std::move(target))
{
}

QString InstallerDownload::targetPathFor(const QString &uri)
{
    const QString path = QUrl(uri).path();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Takes the text after the last dot: "/dl/tool.tar.gz" gives app.gz. A query is not part of
    // path(), so "/setup.exe?v=2" still gives app.exe.
    const QString extension = dot < 0 ? path : path.mid(dot + 1);
    return QDir::tempPath() + QStringLiteral("/app.") + extension;
}

bool InstallerDownload::isAllowedAddress(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress host(url.host());
    return url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
}

QString InstallerDownload::signatureAddress(const QString &uri)
{
    QUrl url(uri);
    // Changing the path alone keeps a query in its place: "/a.exe?k=1" becomes "/a.exe.sig?k=1".
    url.setPath(url.path() + QStringLiteral(".sig"));
    return url.toString(QUrl::FullyEncoded);
}

QString InstallerDownload::title() const
{
    switch (m_status) {
    case Running:
        return QString::fromUtf8(kRunning);
    case Succeeded:
        return QString::fromUtf8(kSucceeded);
    case Failed:
        return QString::fromUtf8(kFailed);
    case Cancelled:
        break;
    }
    return QString();
}

QString InstallerDownload::percentText() const
{
    // Rounded down, so 0.999 shows as 99% and 100% waits for the full size.
    return QString::number(int(std::floor(m_fraction * 100))) + QLatin1Char('%');
}

QString InstallerDownload::buttonLabel() const
{
    return QString::fromUtf8(m_status == Running ? kCancel : kClose);
}

void InstallerDownload::progress(qint64 received, qint64 total)
{
    // Calls after the outcome are ignored. An unknown size (zero or negative) gives no fraction
    // and leaves m_complete as it was.
    if (m_status != Running || total <= 0)
        return;
    m_fraction = std::clamp(double(received) / double(total), 0.0, 1.0);
    m_complete = received == total;
    Q_EMIT changed();
}

void InstallerDownload::finish(Status status)
{
    if (status == Succeeded)
        m_fraction = 1;
    m_status = status;
    Q_EMIT changed();
}

void InstallerDownload::cancel()
{
    // Only signals the token; the status becomes Cancelled later, when run() receives the
    // resulting TransportError.
    if (m_status == Running)
        m_cancel->cancel(QStringLiteral("download cancelled"));
}

QCoro::Task<bool> InstallerDownload::run()
{
    QPointer<InstallerDownload> self(this);
    // Copied because the path is needed for verification and removal after an await, when this
    // object may already be destroyed.
    const QString target = m_target;
    auto client = std::make_shared<HttpClient>();
    Zodevad::instance().secure(*client);
    client->options().connectTimeoutMs = kConnectTimeoutMs;
    client->options().receiveTimeoutMs = kReceiveTimeoutMs;

    RequestOptions options;
    options.cancelToken = m_cancel;
    options.onReceiveProgress = [self](qint64 received, qint64 total) {
        if (self)
            self->progress(received, total);
    };
    QByteArray signature;
    bool cancelled = false;
    bool fetched = false;
    try {
        co_await client->download(m_uri, target, options);
        // Ended without the whole announced size (or with no size at all).
        if (self && m_complete) {
            RequestOptions signatureOptions;
            signatureOptions.cancelToken = m_cancel;
            const QString address = signatureAddress(m_uri);
            const HttpResponse response = co_await client->get(address, signatureOptions);
            signature = response.body.left(kSignatureLimit);
            fetched = true;
        }
    } catch (const TransportError &error) {
        cancelled = error.kind() == TransportError::Kind::Cancelled;
        if (!cancelled)
            qCWarning(lcApp) << "installer download failed:" << error.what();
    } catch (const std::exception &error) {
        qCWarning(lcApp) << "installer download failed:" << error.what();
    }
    // fetched is true only after both transfers, so a missing signature skips verification and
    // counts as unverified. The removal comes before the self check so that it happens even when
    // the object has gone.
    const bool verified = fetched && InstallerSignature::verify(target, signature);
    if (!verified)
        QFile::remove(target);
    if (!self)
        co_return false;
    if (cancelled) {
        finish(Cancelled);
    } else if (verified) {
        finish(Succeeded);
    } else {
        // Only a complete download whose signature fails gets its own message; after a transfer
        // error the failed title stands alone.
        if (fetched) {
            qCWarning(lcApp) << "installer signature does not verify:" << m_uri;
            Messenger::instance().show(QString::fromUtf8(kBadSignature));
        }
        finish(Failed);
    }
    co_return verified;
}
