#pragma once

#include "IntrusiveList.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>

namespace ssr {

// Closes connections that have been idle too long. One periodic timer for
// the whole process instead of one timer per connection.
class IdleSweeper {
public:
    using Clock = std::chrono::steady_clock;
    // A watched connection.
    class Entry : public IntrusiveList<Entry>::Hook {
    public:
        // Called on every sweep with the current time; closes the connection
        // when it has been idle too long. Must not remove any entry.
        virtual void sweep(Clock::time_point now) = 0;

    protected:
        ~Entry() = default;
    };

    IdleSweeper(asio::any_io_executor executor, std::chrono::milliseconds period);
    void start();
    void add(Entry &entry) { m_entries.pushBack(entry); }
    void remove(Entry &entry) { m_entries.remove(entry); }

private:
    asio::awaitable<void> loop();

    asio::steady_timer m_timer;
    std::chrono::milliseconds m_period;
    IntrusiveList<Entry> m_entries;
};

} // namespace ssr
