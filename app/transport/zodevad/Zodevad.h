#pragma once

#include "zodevad/FastDio.h"
#include "zodevad/ZodevadOptions.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The transport facade: hands the API client its HTTP client for the raced
// base address, with secure connections; owns the cache, the resolver's
// start-up and the loopback relay.
class Zodevad {
public:
    static Zodevad &instance();

    QCoro::Task<void> init(ZodevadOptions options);
    // Does nothing unless forced or the options differ from the current ones.
    QCoro::Task<void> update(ZodevadOptions options, bool force = false);
    std::shared_ptr<HttpClient> get();
    HttpClient &secure(HttpClient &client);
    QCoro::Task<std::optional<QString>> wrap(QString address);
    QCoro::Task<void> clear();
    QCoro::Task<void> forceTest();

    std::shared_ptr<FastDio> fastDio() const { return m_fastDio; }
    const std::optional<ZodevadOptions> &options() const { return m_options; }


private:
    std::optional<ZodevadOptions> m_options;   // as the caller gave them
    std::shared_ptr<FastDio> m_fastDio;
};
