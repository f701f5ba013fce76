#pragma once

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// The last latency per node endpoint, so that node tiles can reappear without
// a new probe.
class PingService {
public:
    // Monotonic microseconds.
    using Clock = std::function<qint64()>;
    using Probe = std::function<QCoro::Task<int>(QString address, int port)>;

    static constexpr int kFreshSeconds = 10;
    static constexpr int kShownSeconds = 59;

    // Probes with Net::ping (2 s connect time-out) on the running clock unless told otherwise.
    explicit PingService(Probe probe = {}, Clock clock = {});

    static PingService &instance();
    static QString _makeKey(const QString &address, int port);

    // The cached value when younger than 10 s, else a fresh probe (a result
    // of 0 becomes 1: 0 means "no value yet").
    QCoro::Task<int> ping(QString address, int port);
    // The cached value up to 59 s old, else 0. Never probes.
    int get(const QString &address, int port) const;

private:
    struct _PingResult {
        int value = 0;
        qint64 storedAt = 0;
    };
    // Age in whole seconds.
    qint64 duration(const _PingResult &result) const;

    Probe m_probe;
    Clock m_clock;
    QHash<QString, _PingResult> m_results;
};
