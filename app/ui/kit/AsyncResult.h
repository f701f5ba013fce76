#pragma once

#include <QMetaType>
#include <QObject>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// A result on its way, as a value that QML can hold and hand back: screen
// actions return one so that the kit awaits the task in C++ and tells
// backend, network and other failures apart by type.
class AsyncResult {
    Q_GADGET
public:
    AsyncResult() = default;
    explicit AsyncResult(QCoro::Task<QVariant> task);

    template <class T>
    static AsyncResult of(QCoro::Task<T> task)
    {
        return AsyncResult([](QCoro::Task<T> t) -> QCoro::Task<QVariant> {
            co_return QVariant::fromValue(co_await std::move(t));
        }(std::move(task)));
    }
    // A missing value becomes an invalid QVariant.
    template <class T>
    static AsyncResult of(QCoro::Task<std::optional<T>> task)
    {
        return AsyncResult([](QCoro::Task<std::optional<T>> t) -> QCoro::Task<QVariant> {
            auto value = co_await std::move(t);
            co_return value ? QVariant::fromValue(*value) : QVariant();
        }(std::move(task)));
    }
    static AsyncResult of(QCoro::Task<void> task);

    // Awaits what a QML action gave back: an AsyncResult is awaited (once),
    // any other value is the result itself.
    static QCoro::Task<QVariant> resolve(QVariant value);

private:
    struct Pending;
    std::shared_ptr<Pending> m_pending;
};

Q_DECLARE_METATYPE(AsyncResult)
