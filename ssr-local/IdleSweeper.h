#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <list>

namespace ssr {

// Closes connections that have been idle too long. One periodic timer for
// the whole process instead of one timer per connection.
class IdleSweeper {
public:
    using Clock = std::chrono::steady_clock;
    // Called on every sweep with the current time; closes its connection
    // when that has been idle too long.
    using Check = std::function<void(Clock::time_point)>;
    using Handle = std::list<Check>::iterator;

    IdleSweeper(asio::any_io_executor executor, std::chrono::milliseconds period);
    void start();
    Handle add(Check check);
    void remove(Handle handle);

private:
    asio::awaitable<void> loop();

    asio::steady_timer m_timer;
    std::chrono::milliseconds m_period;
    std::list<Check> m_checks;
};

} // namespace ssr
