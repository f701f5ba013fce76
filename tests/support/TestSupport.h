#pragma once

#include "runtime/ServiceRegistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace test {

// Runs a task to completion on the event loop and returns its result,
// rethrowing its exception (QCoro::waitFor alone swallows it).
template <class T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto wrapper = [](QCoro::Task<T> t, std::exception_ptr &err) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
            } catch (...) {
                err = std::current_exception();
            }
        };
        QCoro::waitFor(wrapper(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto wrapper = [](QCoro::Task<T> t, std::exception_ptr &err, std::optional<T> &out) -> QCoro::Task<void> {
            try {
                out.emplace(co_await std::move(t));
            } catch (...) {
                err = std::current_exception();
            }
        };
        QCoro::waitFor(wrapper(std::move(task), error, result));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Processes events until the predicate holds or the time runs out; returns the predicate.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 5000);

// Waits until the work queued so far for a later turn of the event loop
// (queued calls, zero timers) has run: a zero timer queued now runs after it.
bool waitForQueuedWork(int timeoutMs = 5000);

// A fresh folder under this test process's private home.
QString freshDir(const QString &name);

// Points HOME and the XDG folders at a fresh private folder for this test
// process, so that settings, caches and rule files never touch the user's own.
// Returns that folder; it goes when the process ends.
QString usePrivateHome();

// The source and build trees (set by CTest).
QString sourceDir();
QString binaryDir();

// Starts the process-wide T afresh: the next T::instance() makes a new one.
template <class T>
void renew()
{
    ServiceRegistry::instance().remove<T>(/*force=*/true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace test
