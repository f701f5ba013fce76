/*
 * Decides where a link may go and sends it there. openUrl tries the application's own routes
 * first, then asks canOpenUrl, and only a yes hands the link to the desktop. For the payment
 * schemes that answer comes from the handlers registered in this process or, failing that, from a
 * query to xdg-mime. The functions are coroutines because that query runs as a separate process.
 */
#include "kit/UrlOpener.h"

#include "kit/Navigator.h"
#include "util/Links.h"
#include "util/Logging.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <QCoro/QCoroProcess>

namespace {

// Links come from backend data and banners, so only these schemes leave the
// application: web pages, mail, and the payment programs' own schemes. A
// "file:" or any other scheme could start a program or open a local file.
bool isCommonScheme(const QString &scheme)
{
    static const QStringList common{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    return common.contains(scheme);
}

// One list shared by setUrlHandler, unsetUrlHandler and desktopHandles. Being a function's static,
// it is built on first use.
QStringList &handledHere()
{
    static QStringList schemes;
    return schemes;
}

bool isPaymentScheme(const QString &scheme)
{
    return scheme == QLatin1String("alipay") || scheme == QLatin1String("alipays");
}

// Whether the desktop has a program registered for the scheme.
QCoro::Task<bool> desktopHandles(QString scheme)
{
    if (isCommonScheme(scheme))
        co_return true;
    // Nothing beyond the payment apps, whoever claims to handle it.
    if (!isPaymentScheme(scheme))
        co_return false;
    // This check comes after the scheme filter, so registering a handler for some other scheme
    // does not make its links openable.
    if (handledHere().contains(scheme))
        co_return true;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        co_return false;
    QProcess process;
    process.start(xdgMime,
                  {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    auto awaitable = qCoro(process);
    if (!co_await awaitable.waitForStarted(2000))
        co_return false;
    co_await awaitable.waitForFinished(5000);
    // xdg-mime prints the name of the default program's desktop entry, so blank output means that
    // no program is registered.
    co_return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
        !process.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

// The text is taken by value, since a coroutine's reference parameter could dangle after a
// suspension.
QCoro::Task<bool> canOpenUrl(QString url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        co_return false;
    if (parsed.scheme() == QLatin1String(kRouteScheme))
        co_return true;
    if (parsed.scheme().isEmpty())
        co_return false;
    co_return co_await desktopHandles(parsed.scheme().toLower());
}

QCoro::Task<void> openUrl(QString url)
{
    if (const auto route = routeOfUrl(url)) {
        Navigator::instance().pushNamed(*route);
        co_return;
    }
    if (!co_await canOpenUrl(url))
        co_return;
    if (!QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)))
        qCWarning(lcApp) << "the desktop did not open" << url;
}

void setUrlHandler(const QString &scheme, QObject *receiver, const char *method)
{
    // Qt keeps the handler itself; the list beside it only lets desktopHandles know of it, so both
    // must change together.
    QDesktopServices::setUrlHandler(scheme, receiver, method);
    if (!handledHere().contains(scheme))
        handledHere().append(scheme);
}

void unsetUrlHandler(const QString &scheme)
{
    QDesktopServices::unsetUrlHandler(scheme);
    handledHere().removeAll(scheme);
}

Links *Links::create(QQmlEngine *, QJSEngine *)
{
    return new Links;
}

// The leading :: picks the free function; without it the method would call itself. The dropped
// task still runs to its end.
void Links::openUrl(const QString &url)
{
    ::openUrl(url);
}

QCoro::QmlTask Links::canOpenUrl(const QString &url)
{
    return ::canOpenUrl(url);
}

bool Links::isRouteUrl(const QString &url) const
{
    return ::isRouteUrl(url);
}

bool Links::isHttpUrl(const QString &url) const
{
    return ::isHttpUrl(url);
}

bool Links::isSecureUrl(const QString &url) const
{
    return ::isSecureUrl(url);
}
