/*
 * Turns a screen's loader call or plain value into one task, follows it, and publishes the outcome
 * as status, value and error text. Every load goes through start(), which raises the generation
 * and shows Waiting; follow() then awaits the task and settles as Done or Failed unless a newer
 * load has begun. A loader that cannot run becomes a failing task, so its error takes the same
 * path.
 */
#include "kit/LoaderState.h"

#include "http/TransportError.h"
#include "kit/AsyncResult.h"
#include "kit/Messenger.h"
#include "rpc/Guards.h"
#include "rpc/JrpcError.h"
#include "util/Logging.h"

#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace {

// A load that completed without a value.
struct MissingValue : std::runtime_error {
    MissingValue() : std::runtime_error("the load completed without a value") {}
};

// The co_return is never reached but makes this a coroutine, so the exception is kept in the task
// and rethrown at the co_await instead of leaving the call.
QCoro::Task<QVariant> failed(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return QVariant();
}

} // namespace

void LoaderState::await(const QVariant &result)
{
    start(AsyncResult::resolve(result));
}

void LoaderState::run(const QJSValue &loader, bool force)
{
    if (!loader.isCallable()) {
        start(failed(std::make_exception_ptr(std::logic_error("the loader is not a function"))));
        return;
    }
    const QJSValue returned = QJSValue(loader).call({QJSValue(force)});
    // A script exception comes back from call() as an Error object, so a loader that returns an
    // Error counts as failed too.
    if (returned.isError()) {
        start(failed(std::make_exception_ptr(std::runtime_error(returned.toString().toStdString()))));
        return;
    }
    start(AsyncResult::resolve(returned.toVariant()));
}

void LoaderState::start(QCoro::Task<QVariant> task)
{
    const int generation = ++m_generation;
    m_status = Waiting;
    m_value = QVariant();
    m_errorText.clear();
    Q_EMIT changed();
    follow(std::move(task), generation);
}

QCoro::Task<void> LoaderState::follow(QCoro::Task<QVariant> task, int generation)
{
    QPointer<LoaderState> self(this);
    std::exception_ptr error;
    QVariant value;
    try {
        value = co_await std::move(task);
        // Only an invalid or null result is missing; false and 0 are values.
        if (!value.isValid() || value.isNull())
            throw MissingValue();
    } catch (...) {
        error = std::current_exception();
    }
    // Once a second load has started, m_generation is 2 and the first load's 1 no longer matches:
    // it leaves no state, message or logout behind. self is tested first because the object may
    // have gone during the wait.
    if (!self || generation != self->m_generation)
        co_return;
    if (error) {
        self->fail(error);
    } else {
        self->m_status = Done;
        self->m_value = value;
        Q_EMIT self->changed();
    }
    Q_EMIT self->finished();
}

void LoaderState::fail(std::exception_ptr error)
{
    m_status = Failed;
    m_errorText = failureText(error);
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &) {
        // Posted to the event loop, so the message comes after changed() has gone out.
        QTimer::singleShot(0, &Messenger::instance(), [] { Messenger::instance().showWithUrl(); });
    } catch (const JrpcError &e) {
        if (e.code() == api::kSessionExpired)
            api::startSessionLogout();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "load failed:" << e.what();
    } catch (...) {
    }
    Q_EMIT changed();
}

QString LoaderState::failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &) {
        return QString::fromUtf8(kNetworkError);
    } catch (const JrpcError &e) {
        return QString::fromUtf8(e.code() == api::kSessionExpired ? kSessionExpired : kServiceError);
    } catch (...) {
    }
    return QString::fromUtf8(kUnknownError);
}

bool LoaderState::forceFromArguments(const QVariant &arguments)
{
    QVariant args = arguments;
    if (args.metaType() == QMetaType::fromType<QJSValue>())
        args = args.value<QJSValue>().toVariant();
    const QVariant force = args.toMap().value(QStringLiteral("forceload"));
    // Strictly a bool: the number 1 or the string "true" gives false.
    return force.metaType() == QMetaType::fromType<bool>() && force.toBool();
}
