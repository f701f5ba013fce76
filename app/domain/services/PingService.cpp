/*
 * Keeps the last probe result for each address and port, with the time it was stored. ping()
 * answers from that table while the entry is fresh and otherwise probes and replaces it; get()
 * only reads, and accepts older entries. Failed probes are kept like any other value.
 */
#include "services/PingService.h"

#include "runtime/ServiceRegistry.h"
#include "util/Net.h"

#include <QElapsedTimer>

PingService::PingService(Probe probe, Clock clock)
    : m_probe(std::move(probe)), m_clock(std::move(clock))
{
    if (!m_probe) {
        m_probe = [](QString address, int port) { return Net::ping(address, port, std::chrono::seconds(2)); };
    }
    if (!m_clock) {
        m_clock = [] {
            static QElapsedTimer since = [] {
                QElapsedTimer timer;
                timer.start();
                return timer;
            }();
            return since.nsecsElapsed() / 1000;
        };
    }
}

PingService &PingService::instance()
{
    return ServiceRegistry::instance().get<PingService>();
}

QString PingService::_makeKey(const QString &address, int port)
{
    return address + QLatin1Char(':') + QString::number(port);
}

// Division drops the fraction: an entry 9.9 s old counts as 9 and is still fresh, one of 10.0 s is
// not.
qint64 PingService::duration(const _PingResult &result) const
{
    return (m_clock() - result.storedAt) / 1000000;
}

QCoro::Task<int> PingService::ping(QString address, int port)
{
    const QString key = _makeKey(address, port);
    if (auto it = m_results.constFind(key); it != m_results.constEnd() && duration(*it) < kFreshSeconds)
        co_return it->value;
    int value = co_await m_probe(address, port);
    if (value == 0)
        value = 1;
    // The age counts from the end of the probe, so a slow probe does not use up its own freshness.
    m_results.insert(key, _PingResult{value, m_clock()});
    co_return value;
}

int PingService::get(const QString &address, int port) const
{
    const auto it = m_results.constFind(_makeKey(address, port));
    // An entry of 59.9 s still counts as 59 and is returned.
    if (it == m_results.constEnd() || duration(*it) > kShownSeconds)
        return 0;
    return it->value;
}
