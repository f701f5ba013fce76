#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QVarLengthArray>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// A result that arrives later and that any number of coroutines may await:
// joined connects and lookups, and the bridge from socket callbacks to
// coroutines. Copies share one state. resolve()/reject() resume the waiters
// from the event loop, never from inside the call, so a callback that completes
// it may go on to tear its own objects down safely. resolveNow()/rejectNow()
// resume them within the call, sparing a pass of the event loop; only for a
// caller at a point where what the waiters do next cannot pull its own state
// from under it.
template <class T>
class Completion {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        // Mostly one waiter: kept inline, without an allocation.
        QVarLengthArray<std::coroutine_handle<>, 1> waiters;
        bool done() const { return value.has_value() || error; }
    };

public:
    Completion() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done(); }
    bool failed() const { return bool(m_state->error); }

    template <class U = T>
    void resolve(U &&value) requires(!std::is_void_v<T>)
    {
        if (isDone())
            return;
        m_state->value.emplace(std::forward<U>(value));
        wake();
    }
    void resolve() requires std::is_void_v<T>
    {
        if (isDone())
            return;
        m_state->value.emplace(true);
        wake();
    }
    void reject(std::exception_ptr error)
    {
        if (isDone())
            return;
        m_state->error = std::move(error);
        wake();
    }
    void resolveNow() requires std::is_void_v<T>
    {
        if (isDone())
            return;
        m_state->value.emplace(true);
        wakeNow();
    }
    void rejectNow(std::exception_ptr error)
    {
        if (isDone())
            return;
        m_state->error = std::move(error);
        wakeNow();
    }
    template <class E>
    void fail(E error) { reject(std::make_exception_ptr(std::move(error))); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume()
        {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };
    Awaiter operator co_await() const noexcept { return Awaiter{m_state}; }

private:
    void wake()
    {
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto handle : waiters) {
            // Keep the state alive until the waiter has read it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle, keep = m_state]() { handle.resume(); },
                Qt::QueuedConnection);
        }
    }

    void wakeNow()
    {
        // The state stays alive while the waiters read it, even if every
        // other copy goes meanwhile.
        const auto keep = m_state;
        const auto waiters = std::move(keep->waiters);
        keep->waiters.clear();
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> m_state;
};
