/*
 * Holds one ticket and updates it after each backend call succeeds. It starts as a placeholder
 * until _loadTicket() brings the real one. response() and close() set m_changed, which onClose()
 * reads to decide whether the caller's callback runs. The screen may call release() while a call
 * is in flight, so the coroutines check a QPointer before they touch members again.
 */
#include "controllers/TicketController.h"

#include "controllers/TicketsController.h"
#include "kit/AppAlertDialog.h"
#include "rpc/Guards.h"
#include "rpc/TicketProxy.h"
#include "runtime/ServiceRegistry.h"

#include <QPointer>
#include <QTimer>

namespace {

Ticket placeholder()
{
    Ticket ticket;
    // No real state matches -1, so closable() is false and the state text empty until the ticket
    // arrives.
    ticket.state = -1;  // not loaded yet
    return ticket;
}

} // namespace

TicketController::TicketController(QString id, QJSValue runOnClose, QObject *parent)
    : QObject(parent), m_id(id.isEmpty() ? QStringLiteral("0") : std::move(id)), m_runOnClose(std::move(runOnClose)),
      m_ticket(placeholder())
{
}

TicketController *TicketController::find()
{
    return ServiceRegistry::instance().find<TicketController>();
}

QVariantMap TicketController::ticketVariant() const
{
    return TicketsController::toVariant(m_ticket);
}

AsyncResult TicketController::loadTicket(bool)
{
    return AsyncResult::of(_loadTicket());
}

QCoro::Task<bool> TicketController::_loadTicket()
{
    QPointer<TicketController> self(this);
    Ticket ticket = co_await TicketProxy::instance().detail(m_id.toLongLong());
    if (self) {
        m_ticket = std::move(ticket);
        Q_EMIT ticketChanged();
    }
    co_return true;
}

QCoro::Task<void> TicketController::response(QString content)
{
    QPointer<TicketController> self(this);
    QList<TicketResp> conversation = co_await TicketProxy::instance().response(m_id.toLongLong(), content);
    if (!self)
        co_return;
    // Reached only when the call went through: an exception leaves the state, the conversation and
    // m_changed as they were.
    m_ticket.state = 0;
    m_ticket.responses = std::move(conversation);
    m_changed = true;
    Q_EMIT ticketChanged();
}

QCoro::Task<void> TicketController::close()
{
    QPointer<TicketController> self(this);
    co_await TicketProxy::instance().close(m_id.toLongLong());
    if (!self)
        co_return;
    m_ticket.state = 2;
    m_changed = true;
    Q_EMIT ticketChanged();
}

void TicketController::askClose()
{
    _askClose();
}

QCoro::Task<void> TicketController::_askClose()
{
    QPointer<TicketController> self(this);
    AlertOptions options;
    options.title = QString::fromUtf8(kCloseTitle);
    options.okLabel = QString::fromUtf8(AppAlertDialog::kOk);
    options.cancelLabel = QString::fromUtf8(AppAlertDialog::kCancel);
    const std::optional<bool> answer = co_await AppAlertDialog::show(QString::fromUtf8(kCloseText), options);
    // The answer can be empty as well as false; comparing with true makes both mean no.
    if (!self || answer != true)
        co_return;
    // The guards call this later, so the controller is checked again. If it has gone, an empty
    // coroutine gives them a task to await.
    std::function<QCoro::Task<void>()> closeIt = [self]() -> QCoro::Task<void> {
        if (self)
            return self->close();
        return []() -> QCoro::Task<void> { co_return; }();
    };
    std::function<QCoro::Task<bool>()> guarded = [closeIt] { return api::sessionGuard(closeIt); };
    // The session guard is the inner one, so it meets an error from close() before the request
    // guard does.
    co_await api::requestGuard(guarded);
}

void TicketController::release()
{
    QPointer<TicketController> self(this);
    // Removal waits for the event loop, so the object is not destroyed inside the QML call that
    // asked for it. The comparison spares a newer controller registered meanwhile.
    QTimer::singleShot(0, [self] {
        auto &registry = ServiceRegistry::instance();
        if (self && registry.find<TicketController>() == self)
            registry.remove<TicketController>(/*force=*/true);
    });
}

void TicketController::onClose()
{
    if (!m_changed || !m_runOnClose.isCallable())
        return;
    // After this controller is gone: the list reloads with force.
    QJSValue run = m_runOnClose;
    // The lambda owns a copy of the callable and uses nothing of this object, so it can still run
    // after the destructor.
    QTimer::singleShot(0, [run]() mutable {
        if (run.isCallable())
            run.call();
    });
}
