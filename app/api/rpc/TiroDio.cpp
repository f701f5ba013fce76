/*
 * Keeps the API base addresses and secure addresses in step between the stored lists, the built-in
 * ones and the transport. init() loads the cipher, then the lists, and starts the transport last;
 * later changes go through updateApis() or useSecureUri(), which rebuild the options and hand them
 * to the transport again. Lists are stored as one text joined by spaces and are checked each time
 * they are read back. When a stored or received API list has no valid entry, the built-in list
 * takes its place.
 */
#include "rpc/TiroDio.h"

#include "BuildConfig.h"
#include "rpc/JrpcCacheInterceptor.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Endpoints.h"
#include "util/Logging.h"
#include "zodevad/Cache.h"
#include "zodevad/DNS.h"
#include "zodevad/Zodevad.h"

#include <QHostAddress>

namespace {

const QString kApisKey = QStringLiteral("apis");
const QString kSecureUrlsKey = QStringLiteral("secure_urls");
const QString kSecureUrlIndexKey = QStringLiteral("secure_url_index");

// Stand-ins of the fronting names and the backend certificate's SHA-1; a
// shipped build names its own through TIRO_SECURE_URIS.
const QStringList kBuiltInSecureUris = {
    QStringLiteral("http://front1.tiro.invalid/2f1e3c0d5b8a7f6e4d3c2b1a09f8e7d6c5b4a392"),
    QStringLiteral("http://front2.tiro.invalid/2f1e3c0d5b8a7f6e4d3c2b1a09f8e7d6c5b4a392"),
    QStringLiteral("http://front3.tiro.invalid/2f1e3c0d5b8a7f6e4d3c2b1a09f8e7d6c5b4a392"),
};

// The first occurrence keeps its place, so a, b, a becomes a, b. The order matters because it is
// the order given to the transport.
QStringList distinct(const QStringList &list)
{
    QStringList out;
    for (const QString &item : list)
        if (!out.contains(item))
            out.append(item);
    return out;
}

// The valid entries of a stored or received list, de-duplicated; the
// fallback when none is valid.
QStringList validOr(const QStringList &list, bool (*valid)(const QString &), const QStringList &fallback)
{
    QStringList kept;
    for (const QString &item : list)
        if (valid(item))
            kept.append(item);
    // The fallback is not run through valid. An empty fallback therefore gives an empty result,
    // which updateApis() uses to recognise a secure list without a valid entry.
    return distinct(kept.isEmpty() ? fallback : kept);
}

// The API base addresses of a list; an address that is not https is dropped
// out loud, since a configuration or backend list that names one is a fault.
QStringList apiBasesOf(const QStringList &list)
{
    QStringList kept;
    for (const QString &item : list) {
        if (TiroDio::isApiBase(item))
            kept.append(item);
        else if (TiroDio::isHttpUrl(item))
            qCWarning(lcApp).noquote() << "API address dropped, it is not https:" << item;
    }
    return kept;
}

// Stores without waiting: the transport cache reads back at once.
void store(const QString &key, const QString &value)
{
    Cache::instance().set(key, value);
}

} // namespace

TiroDio &TiroDio::instance()
{
    return ServiceRegistry::instance().ensure<TiroDio>();
}

QStringList TiroDio::_kApis()
{
    return apiBasesOf(Endpoints::current().apiBases);
}

QStringList TiroDio::_kSecureUris()
{
    QStringList configured;
    for (const QString &item : Endpoints::current().secureUris)
        if (isSecureUrl(item.trimmed()))
            configured.append(item.trimmed());
    // One valid configured entry is enough to replace the whole built-in list; the two are never
    // mixed.
    return configured.isEmpty() ? kBuiltInSecureUris : configured;
}

bool TiroDio::isHttpUrl(const QString &text)
{
    // Strict mode refuses malformed text instead of repairing it. QUrl lower-cases the scheme
    // while parsing, so HTTPS in capitals passes too.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.authority().isEmpty();
}

bool TiroDio::isApiBase(const QString &text)
{
    if (!isHttpUrl(text))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (url.scheme() == QLatin1String("https"))
        return true;
    // QHostAddress reads only literal addresses and does not resolve names, so localhost has to be
    // compared by name.
    const QHostAddress host(url.host());
    return BuildConfig::kDevelopmentBuild && (url.host() == QLatin1String("localhost") || host.isLoopback());
}

bool TiroDio::isSecureUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // The scheme is not restricted here, but a path is required: an entry with only a host fails.
    return url.isValid() && !url.authority().isEmpty() && url.path().startsWith(QLatin1Char('/'));
}

QCoro::Task<void> TiroDio::init()
{
    // The lists are enciphered in the transport cache: its cipher first.
    co_await Cache::instance().init();
    apis = distinct(_kApis());
    secureUris = distinct(_kSecureUris());
    secureUriIndex = 0;

    // The nullopt default tells a missing entry from an empty one. Only a missing entry leads to
    // the older settings key; an empty one keeps the built-in list set above.
    std::optional<QString> stored = Cache::instance().getSync(kApisKey, std::nullopt);
    if (!stored) {
        if (auto *settings = ServiceRegistry::instance().find<SettingService>())
            stored = settings->getString(QLatin1String(SettingKeys::kLegacyApis));
    }
    if (stored && !stored->isEmpty())
        apis = validOr(apiBasesOf(stored->split(QLatin1Char(' '))), isApiBase, _kApis());

    const QString secure = Cache::instance().getSync(kSecureUrlsKey);
    if (!secure.isEmpty())
        secureUris = validOr(secure.split(QLatin1Char(' ')), isSecureUrl, _kSecureUris());

    if (auto index = Cache::instance().getSync(kSecureUrlIndexKey, std::nullopt)) {
        bool ok = false;
        const int value = index->toInt(&ok);
        // Text that is not a number becomes 0. The range is not checked here but in
        // _buildOptions(), against the list in use at that time.
        secureUriIndex = ok ? value : 0;
    }
    co_await Zodevad::instance().init(_buildOptions());
}

std::shared_ptr<HttpClient> TiroDio::get()
{
    return Zodevad::instance().get();
}

ZodevadOptions TiroDio::_buildOptions() const
{
    ZodevadOptions options;
    options.baseUrls = apis;
    if (useSecure && !secureUris.isEmpty()) {
        // An index outside the list selects the first entry without changing secureUriIndex. With
        // three addresses, index 2 picks the last one and index 5 picks the first.
        const int index = secureUriIndex >= 0 && secureUriIndex < secureUris.size() ? secureUriIndex : 0;
        options.secureUri = QUrl(secureUris.at(index));
    }
    options.testPath = QStringLiteral("/api/status");
    // Each ordinary client gets its own interceptor. Test clients get none, so the response cache
    // cannot answer in place of the address being tested.
    options.onDioCreated = [](HttpClient &client, bool isTest) {
        if (!isTest)
            client.addInterceptor(std::make_shared<JrpcCacheInterceptor>());
    };
    return options;
}

QCoro::Task<void> TiroDio::updateApis(QStringList newApis, QStringList secure)
{
    if (!newApis.isEmpty()) {
        // init() turns to this older entry when the cache holds no list, so it is cleared to keep
        // an outdated list from coming back.
        if (auto *settings = ServiceRegistry::instance().find<SettingService>())
            co_await settings->setString(QLatin1String(SettingKeys::kLegacyApis), std::nullopt);
        // The list is stored as received, invalid entries included; init() filters it again when
        // it loads it.
        store(kApisKey, newApis.join(QLatin1Char(' ')));
        // The same check as at start-up, so a bad list cannot leave this run
        // without a usable address.
        apis = validOr(apiBasesOf(newApis), isApiBase, _kApis());
    } else {
        Cache::instance().remove(kApisKey);
        apis = distinct(_kApis());
    }

    if (!secure.isEmpty()) {
        const QString joined = secure.join(QLatin1Char(' '));
        // An unchanged list is skipped, because taking it over would set the index back to 0 and
        // lose the address chosen through useSecureUri().
        if (Cache::instance().getSync(kSecureUrlsKey, std::nullopt) != joined) {
            // With the empty fallback, a list without a valid entry leaves the current addresses,
            // the index and the stored text untouched.
            const QStringList valid = validOr(secure, isSecureUrl, {});
            if (!valid.isEmpty()) {
                secureUris = valid;
                store(kSecureUrlsKey, joined);
                secureUriIndex = 0;
                store(kSecureUrlIndexKey, QStringLiteral("0"));
            }
        }
    }

    co_await Zodevad::instance().update(_buildOptions());
    // Not awaited: a QCoro task starts at once and runs on by itself, so apiIps may still be
    // filling after updateApis() has finished.
    updateApiIps();
}

QCoro::Task<QSet<QString>> TiroDio::updateApiIps()
{
    apiIps.clear();
    // Built-in and current hosts are both resolved. This local copy keeps the loop steady if apis
    // changes while a lookup is awaited.
    const QStringList all = _kApis() + apis;
    for (const QString &base : all) {
        const QString host = QUrl(base).host();
        if (host.isEmpty())
            continue;
        const std::optional<QString> address = co_await DNS::instance().lookupAsync(host);
        if (address && !address->isEmpty())
            apiIps.insert(*address);
    }
    co_return QSet<QString>(apiIps);
}

QCoro::Task<void> TiroDio::useSecureUri(int index)
{
    if (index < 0) {
        // The index and its stored value stay as they are, so only the use of the secure address
        // ends.
        useSecure = false;
    } else {
        useSecure = true;
        secureUriIndex = index;
        store(kSecureUrlIndexKey, QString::number(index));
    }
    co_await Zodevad::instance().update(_buildOptions());
}

QCoro::Task<void> TiroDio::reset()
{
    co_await Zodevad::instance().clear();
    // The empty API list restores the built-in addresses, while the empty secure list changes
    // nothing about the secure addresses or the index.
    co_await updateApis({}, {});
}

QCoro::Task<void> TiroDio::forceTest()
{
    co_await Zodevad::instance().forceTest();
}

