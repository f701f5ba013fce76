/*
 * Wraps a coroutine task so that it can travel inside a QVariant. Copies share one Pending, and
 * resolve() takes the task out of it, so the first await uses it up for every copy.
 */
#include "kit/AsyncResult.h"

#include <QJSValue>

#include <stdexcept>

struct AsyncResult::Pending {
    std::optional<QCoro::Task<QVariant>> task;
};

AsyncResult::AsyncResult(QCoro::Task<QVariant> task)
    : m_pending(std::make_shared<Pending>())
{
    m_pending->task.emplace(std::move(task));
}

AsyncResult AsyncResult::of(QCoro::Task<void> task)
{
    return AsyncResult([](QCoro::Task<void> t) -> QCoro::Task<QVariant> {
        co_await std::move(t);
        co_return QVariant();
    }(std::move(task)));
}

QCoro::Task<QVariant> AsyncResult::resolve(QVariant value)
{
    // Unwrapped first, so that the type test below sees the value that the JS wrapper holds.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    if (value.metaType() != QMetaType::fromType<AsyncResult>())
        co_return value;
    const AsyncResult result = value.value<AsyncResult>();
    if (!result.m_pending || !result.m_pending->task)
        throw std::logic_error("an asynchronous result is awaited only once");
    QCoro::Task<QVariant> task = std::move(*result.m_pending->task);
    // A moved-from optional still counts as filled; emptying it lets the test above catch a second
    // await.
    result.m_pending->task.reset();
    co_return co_await std::move(task);
}
