/*
 * Classifies link texts by parsing them strictly with QUrl, so text that does not parse matches
 * none of the tests. Routes are built from the path and query of internal links.
 */
#include "util/Links.h"

#include <QUrl>

namespace {

std::optional<QUrl> parse(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

bool isRouteUrl(const QString &url)
{
    const auto parsed = parse(url);
    return parsed && parsed->scheme() == QLatin1String(kRouteScheme);
}

std::optional<QString> routeOfUrl(const QString &url)
{
    if (!isRouteUrl(url))
        return std::nullopt;
    const QUrl parsed(url, QUrl::StrictMode);
    // The encoded form keeps a "%3F" in the path apart from the "?" that starts the query.
    QString route = parsed.path(QUrl::FullyEncoded);
    if (parsed.hasQuery())
        route += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
    return route;
}

bool isHttpUrl(const QString &url)
{
    const auto parsed = parse(url);
    return parsed && (parsed->scheme() == QLatin1String("http") || parsed->scheme() == QLatin1String("https")) &&
           !parsed->authority().isEmpty();
}

bool isSecureUrl(const QString &url)
{
    const auto parsed = parse(url);
    // A host with nothing after it has an empty path and fails; a trailing slash is enough to
    // pass.
    return parsed && !parsed->authority().isEmpty() && parsed->path().startsWith(QLatin1Char('/'));
}
