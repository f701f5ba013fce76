/*
 * Keeps waiting entries in order of their due time on one timer, which add starts when it is idle
 * and expire restarts for the entry now in front.
 */
#include "DelayQueue.h"

namespace ssr {

DelayQueue::DelayQueue(asio::any_io_executor executor, Clock::duration delay)
    : m_timer(std::move(executor)), m_delay(delay)
{
}

void DelayQueue::add(Entry &entry)
{
    m_entries.remove(entry);
    entry.m_due = Clock::now() + m_delay;
    m_entries.pushBack(entry);
    if (!m_armed)
        arm(entry.m_due);
}

void DelayQueue::arm(Clock::time_point due)
{
    m_armed = true;
    m_timer.expires_at(due);
    m_timer.async_wait([this](const asio::error_code &error) {
        m_armed = false;
        if (!error)
            expire();
    });
}

void DelayQueue::expire()
{
    const auto now = Clock::now();
    while (!m_entries.empty() && m_entries.front().m_due <= now) {
        Entry &entry = m_entries.front();
        // Unlinked before the callback, so delayPassed may queue the entry again.
        m_entries.remove(entry);
        entry.delayPassed();
    }
    // Also reached when the entry the timer was set for has been removed.
    if (!m_entries.empty())
        arm(m_entries.front().m_due);
}

} // namespace ssr
