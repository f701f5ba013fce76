/*
 * Sets up the transport and builds a new client source when the options change. init() readies the
 * cache, the relay port and the resolver before a forced update(), which logs the options, starts
 * a DNS prefetch and makes a new FastDio. get() throws until an update has made one.
 */
#include "zodevad/Zodevad.h"

#include "runtime/ServiceRegistry.h"

#include "zodevad/Cache.h"
#include "zodevad/DNS.h"
#include "zodevad/HTTP.h"
#include "zodevad/Http2Transport.h"
#include "zodevad/ZodevadLogger.h"

#include <QSet>

namespace {

QString listText(const QStringList &list)
{
    return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

Zodevad &Zodevad::instance()
{
    return ServiceRegistry::instance().ensure<Zodevad>();
}

QCoro::Task<void> Zodevad::init(ZodevadOptions options)
{
    co_await Cache::instance().init();
    HTTP::instance().setPort(12301);
    co_await DNS::init();
    co_await update(std::move(options), true);
}

QCoro::Task<void> Zodevad::update(ZodevadOptions options, bool force)
{
    // Equality leaves out testPath, baseUrl, builder and onDioCreated, so a change to those alone
    // is taken up only with force.
    if (!force && m_options && options == *m_options)
        co_return;
    ZodevadLogger::log(QStringLiteral("update options:"));
    ZodevadLogger::log(QStringLiteral("baseUrls: ") + listText(options.baseUrls));
    ZodevadLogger::log(QStringLiteral("baseUrl: ") + options.baseUrl.value_or(QStringLiteral("null")));
    ZodevadLogger::log(QStringLiteral("secureUri: ") + (options.secureUri ? options.secureUri->toString() : QStringLiteral("null")));
    ZodevadLogger::log(QStringLiteral("testPath: ") + options.testPath);
    ZodevadLogger::log(QStringLiteral("duration: %1 s").arg(options.durationMs / 1000.0));

    QStringList domains;
    for (const auto &base : options.baseUrls) {
        const QString host = QUrl(base).host();
        if (!host.isEmpty() && !domains.contains(host))
            domains.append(host);
    }
    ZodevadLogger::log(QStringLiteral("domains: ") + listText(domains));
    // Not awaited, so the client is built while the names resolve, and a failed lookup is dropped.
    // The hosts go in as a parameter because that copy lives in the coroutine frame.
    [](QStringList hosts) -> QCoro::Task<void> {
        try {
            co_await DNS::instance().prefetch(hosts);
        } catch (...) {
        }
    }(domains);

    m_options = options;
    ZodevadOptions stored = options;
    const auto secureUri = options.secureUri;
    const auto callerCreated = options.onDioCreated;
    // secureDio runs first, so the caller's hook gets a client that is already set up. The address
    // is captured by value and stays that of this update.
    stored.onDioCreated = [secureUri, callerCreated](HttpClient &client, bool isTest) {
        secureDio(client, secureUri);
        if (callerCreated)
            callerCreated(client, isTest);
    };
    m_fastDio = std::make_shared<FastDio>(std::move(stored));
}

std::shared_ptr<HttpClient> Zodevad::get()
{
    if (!m_fastDio)
        throw std::runtime_error("the transport is not initialised");
    return m_fastDio->get();
}

HttpClient &Zodevad::secure(HttpClient &client)
{
    return secureDio(client, m_options ? m_options->secureUri : std::nullopt);
}

QCoro::Task<std::optional<QString>> Zodevad::wrap(QString address)
{
    co_return co_await HTTP::instance().wrap(std::move(address));
}

QCoro::Task<void> Zodevad::clear()
{
    // Before the first update there is no FastDio to clear, so the cached entry is removed
    // directly.
    if (m_fastDio)
        co_await m_fastDio->clear();
    else
        co_await Cache::instance().remove(QStringLiteral("baseUrl"));
    co_await DNS::instance().clear();
}

QCoro::Task<void> Zodevad::forceTest()
{
    if (m_fastDio)
        co_await m_fastDio->forceTest();
}

