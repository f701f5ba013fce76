/*
 * Runs a form's action and turns its outcome into a message for the user. submit() wraps a JS
 * function with fromJs() and starts runPrimary() without waiting for it; runPrimary() calls the
 * action under the session guard and sorts failures by exception type. The screen may be gone when
 * the action ends, so the code after the wait goes through a QPointer.
 */
#include "kit/FormState.h"

#include "http/TransportError.h"
#include "kit/AsyncResult.h"
#include "kit/Messenger.h"
#include "models/JsonRead.h"
#include "rpc/Guards.h"
#include "rpc/JrpcError.h"
#include "util/Logging.h"

#include <QPointer>

#include <stdexcept>

FormState::Action FormState::fromJs(const QJSValue &function)
{
    return [function]() -> QCoro::Task<QVariant> {
        if (!function.isCallable())
            throw std::logic_error("the form action is not a function");
        const QJSValue returned = QJSValue(function).call();
        // An error from JS comes back as a value; throwing it sends it the same way as C++
        // failures.
        if (returned.isError())
            throw std::runtime_error(returned.toString().toStdString());
        co_return co_await AsyncResult::resolve(returned.toVariant());
    };
}

void FormState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void FormState::submit(const QJSValue &action)
{
    [](QPointer<FormState> self, Action a) -> QCoro::Task<void> {
        try {
            co_await self->runPrimary(std::move(a));
        } catch (const std::exception &e) {
            // No caller awaits this task, so what runPrimary() passes on ends here in the log.
            qCWarning(lcApp) << "form action failed:" << e.what();
        }
    }(this, fromJs(action));
}

QCoro::Task<void> FormState::runPrimary(Action action)
{
    QPointer<FormState> self(this);
    setBusy(true);
    try {
        const std::optional<QVariant> result = co_await api::sessionGuard<QVariant>(std::move(action));
        if (self && result && result->metaType() == QMetaType::fromType<QString>() && !result->toString().isEmpty())
            Messenger::instance().show(result->toString());
    } catch (const JrpcError &) {
        if (self)
            Messenger::instance().showServiceError();
    } catch (const TransportError &) {
        if (self)
            Messenger::instance().showWithUrl();
    } catch (const JsonTypeError &) {
        // A malformed answer is a failure of the service, not of the form.
        if (self)
            Messenger::instance().showServiceError();
    } catch (...) {
        // The rethrow skips the end of the method, so busy is cleared here as well.
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
}
