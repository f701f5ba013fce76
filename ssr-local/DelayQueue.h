#pragma once

#include "IntrusiveList.h"

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>

namespace ssr {

// Calls each entry back a fixed delay after it was added, unless it was
// removed first. All entries share one timer: with one delay for all, the
// oldest entry is always the next due, so connections that come and go
// within the delay cost no timer changes of their own.
class DelayQueue {
public:
    using Clock = std::chrono::steady_clock;
    class Entry : public IntrusiveList<Entry>::Hook {
    public:
        // Called once the delay has passed; the entry is no longer queued.
        virtual void delayPassed() = 0;

    protected:
        ~Entry() = default;

    private:
        friend DelayQueue;
        Clock::time_point m_due;
    };

    DelayQueue(asio::any_io_executor executor, Clock::duration delay);
    void add(Entry &entry);
    // Does nothing when the entry is not queued.
    void remove(Entry &entry) { m_entries.remove(entry); }

private:
    void arm(Clock::time_point due);
    void expire();

    asio::steady_timer m_timer;
    Clock::duration m_delay;
    IntrusiveList<Entry> m_entries;
    bool m_armed = false;
};

} // namespace ssr
