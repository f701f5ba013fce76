#include "IdleSweeper.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace ssr {

IdleSweeper::IdleSweeper(asio::any_io_executor executor, std::chrono::milliseconds period)
    : m_timer(std::move(executor)), m_period(period)
{
}

void IdleSweeper::start()
{
    asio::co_spawn(m_timer.get_executor(), loop(), asio::detached);
}

asio::awaitable<void> IdleSweeper::loop()
{
    for (;;) {
        m_timer.expires_after(m_period);
        auto [ec] = co_await m_timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        if (ec)
            co_return;
        // A sweep only closes sockets; connections leave the list later,
        // when their coroutines have finished, so the walk stays valid.
        const auto now = Clock::now();
        m_entries.forEach([now](Entry &entry) { entry.sweep(now); });
    }
}

} // namespace ssr
