/*
 * Races the configured base addresses with a request for the test path and hands out a client for
 * the winner. asyncGet() drives this: _ensureDio() supplies a provisional client from the current,
 * remembered or first address, _testAndGet() runs a race that is due or forced, and a changed
 * winner replaces the client and is cached. get() returns the client at hand while that goes on.
 * m_testing keeps a second race from starting and m_nextTestTime delays the next one. The object
 * must be owned by a shared_ptr, because its coroutines hold on to it through shared_from_this().
 */
#include "zodevad/FastDio.h"

#include "http/Completion.h"
#include "zodevad/Cache.h"
#include "zodevad/ZodevadLogger.h"

#include <QDateTime>
#include <QTimer>

#include <QCoro/QCoroTimer>

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QCoro::Task<void> sleepMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

} // namespace

// m_options is declared first and so already has its defaults when the two test timeouts are added
// up; 3000 ms and 5000 ms give 8000 ms. Taking the present time as the next test time makes the
// first use race.
FastDio::FastDio(ZodevadOptions options)
    : m_options(options.withDefaults()),
      m_testTimeoutMs(m_options.testOptions->connectTimeoutMs + m_options.testOptions->receiveTimeoutMs),
      m_nextTestTime(nowMs())
{
}

std::shared_ptr<HttpClient> FastDio::build(const QString &baseUrl, bool isTest) const
{
    auto client = m_options.builder(baseUrl, isTest ? *m_options.testOptions : *m_options.options, isTest);
    if (m_options.onDioCreated)
        m_options.onDioCreated(*client, isTest);
    return client;
}

void FastDio::_ensureDio()
{
    if (m_client || m_options.baseUrls.isEmpty())
        return;
    QString base;
    if (m_current) {
        base = *m_current;
    } else {
        const QString remembered = Cache::instance().getSync(QStringLiteral("baseUrl"));
        // A remembered address counts only while it is still configured. m_current stays unset
        // here, so the first race result is taken over and cached even if it is the same address.
        if (!remembered.isEmpty() && m_options.baseUrls.contains(remembered)) {
            ZodevadLogger::log(QStringLiteral("reuse baseUrl: ") + remembered);
            base = remembered;
        } else {
            base = m_options.baseUrls.first();
        }
    }
    m_client = build(base, false);
}

std::shared_ptr<HttpClient> FastDio::get()
{
    // asyncGet() runs up to its first wait inside this call, so _ensureDio() has already set the
    // client that is returned below. The parameter keeps the object alive until the race is over.
    [](std::shared_ptr<FastDio> self) -> QCoro::Task<void> {
        try {
            co_await self->asyncGet();
        } catch (const std::exception &e) {
            ZodevadLogger::log(QStringLiteral("fast dio test error: "), e);
        }
    }(shared_from_this());
    return m_client;
}

QCoro::Task<std::shared_ptr<HttpClient>> FastDio::asyncGet(bool force)
{
    auto self = shared_from_this();
    _ensureDio();
    if (!force && nowMs() < m_nextTestTime)
        co_return std::shared_ptr<HttpClient>(m_client);   // a copy: QCoro moves from lvalues
    // During a race even a forced call gets the client at hand and does not wait for the result.
    if (m_testing)
        co_return std::shared_ptr<HttpClient>(m_client);   // a copy: QCoro moves from lvalues
    const QString winner = co_await _testAndGet();
    if (!m_current || winner != *m_current) {
        ZodevadLogger::log(QStringLiteral("baseUrl changed. %1 => %2").arg(m_current.value_or(QStringLiteral("null")), winner));
        m_current = winner;
        m_client = build(winner, false);
        [](QString value) -> QCoro::Task<void> {
            try {
                co_await Cache::instance().set(QStringLiteral("baseUrl"), value);
            } catch (...) {
            }
        }(winner);
    }
    // Reached only with a winner. If the race throws, the old time stands and the next use tries
    // again.
    m_nextTestTime = nowMs() + m_options.durationMs;
    co_return std::shared_ptr<HttpClient>(m_client);   // a copy: QCoro moves from lvalues
}

QCoro::Task<void> FastDio::forceTest()
{
    ZodevadLogger::log(QStringLiteral("force fast dio test."));
    co_await asyncGet(true);
}

QCoro::Task<void> FastDio::clear()
{
    co_await Cache::instance().remove(QStringLiteral("baseUrl"));
}

QCoro::Task<QString> FastDio::_testAndGet()
{
    // With a single address there is nothing to choose, so no test request is sent.
    if (m_options.baseUrls.size() == 1)
        co_return QString(m_options.baseUrls.first());
    auto self = shared_from_this();
    m_testing = true;
    // All tests settle this one completion, and the first to do so decides the race.
    Completion<QString> first;
    for (const auto &address : m_options.baseUrls) {
        [](QCoro::Task<QString> test, Completion<QString> out) -> QCoro::Task<void> {
            try {
                out.resolve(co_await std::move(test));
            } catch (...) {
                out.reject(std::current_exception());
            }
        }(_testUrl(address), first);
    }
    QString winner;
    try {
        winner = co_await first;
    } catch (...) {
        // Without this reset after a failure asyncGet() would take the race as still running and
        // never start another.
        m_testing = false;
        throw;
    }
    m_testing = false;
    co_return winner;
}

QCoro::Task<QString> FastDio::_testUrl(QString address)
{
    auto self = shared_from_this();
    auto client = build(address, true);
    ZodevadLogger::log(QStringLiteral("test url: ") + address);
    try {
        RequestOptions request;
        request.statusMustSucceed = false;
        const auto response = co_await client->get(m_options.testPath, std::move(request));
        if (response.statusCode == 200)
            co_return QUrl(address).toString();
    } catch (const std::exception &e) {
        ZodevadLogger::log(QStringLiteral("test url failed. url: ") + address + QStringLiteral(" reason: ") +
                           QString::fromUtf8(e.what()));
    }
    client.reset();
    // A failed test is held back for the full test timeout and then still offers its address. With
    // a timeout of 8000 ms, an address that fails after 100 ms ends at 8100 ms and loses to one
    // that answers 200 after 2000 ms. If all fail, the race still yields an address.
    co_await sleepMs(m_testTimeoutMs);
    co_return QUrl(address).toString();
}
