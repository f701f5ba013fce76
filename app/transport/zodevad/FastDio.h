#pragma once

#include "zodevad/ZodevadOptions.h"

#include <QElapsedTimer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Races the base addresses against the status path, hands out a client for
// the winner, remembers the winner across runs and races again on the first
// use after the result's lifetime.
class FastDio : public std::enable_shared_from_this<FastDio> {
public:
    explicit FastDio(ZodevadOptions options);

    // The current client at once; a due race starts in the background.
    std::shared_ptr<HttpClient> get();
    QCoro::Task<std::shared_ptr<HttpClient>> asyncGet(bool force = false);
    QCoro::Task<void> forceTest();
    QCoro::Task<void> clear();

    const ZodevadOptions &options() const { return m_options; }
    std::optional<QString> currentBaseUrl() const { return m_current; }
    bool testing() const { return m_testing; }
    int testTimeoutMs() const { return m_testTimeoutMs; }

private:
    void _ensureDio();
    std::shared_ptr<HttpClient> build(const QString &baseUrl, bool isTest) const;
    QCoro::Task<QString> _testAndGet();
    QCoro::Task<QString> _testUrl(QString address);

    ZodevadOptions m_options;
    int m_testTimeoutMs;
    qint64 m_nextTestTime;       // ms since the epoch
    bool m_testing = false;
    std::optional<QString> m_current;
    std::shared_ptr<HttpClient> m_client;
};
