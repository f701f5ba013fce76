/*
 * Sends a new ticket or a reply through one shared path, submit(), which takes the call, a
 * follow-up step and the text for a refusal. On success the follow-up runs, a message appears and
 * the form is left; otherwise the form stays open. create() and respond() start the coroutine and
 * drop its result, so an outcome reaches the user as a message or goes to the log.
 */
#include "controllers/TicketSubmission.h"

#include "controllers/TicketController.h"
#include "controllers/TicketsController.h"
#include "http/TransportError.h"
#include "kit/Messenger.h"
#include "kit/Navigator.h"
#include "rpc/Guards.h"
#include "rpc/JrpcError.h"
#include "rpc/TicketProxy.h"
#include "util/Logging.h"

#include <QPointer>

#include <QCoro/QCoroTimer>

namespace {

QCoro::Task<void> nothing()
{
    co_return;
}

// Whether the session still holds, asked with a call that needs one; an
// expired session is logged out by the guard.
QCoro::Task<bool> sessionHolds()
{
    // The list is forced, because an answer from a cache would prove nothing about the session.
    std::function<QCoro::Task<QList<Ticket>>()> list = [] { return TicketProxy::instance().list(true); };
    bool holds = true;
    try {
        holds = (co_await api::sessionGuard(list)).has_value();
    } catch (...) {
        // Any other failure says nothing against the session.
    }
    co_return holds;
}

void backClosingOverlays()
{
    Navigator &navigator = Navigator::instance();
    // Dialogs above the form are popped first, so that back() leaves the form itself and not
    // merely a dialog on top of it.
    navigator.popUntil([](const Navigator::Entry &top) { return !top.dialog; });
    navigator.back();
}

} // namespace

bool TicketSubmission::hasText(const QString &text)
{
    return !text.trimmed().isEmpty();
}

void TicketSubmission::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

void TicketSubmission::create(int type, const QString &title, const QString &content)
{
    _createTicket(type, title, content);
}

void TicketSubmission::respond(const QString &content)
{
    _responseTicket(content);
}

QCoro::Task<bool> TicketSubmission::_createTicket(qint64 type, QString title, QString content)
{
    std::function<QCoro::Task<void>()> call = [type, title, content] {
        return TicketProxy::instance().create(type, title, content);
    };
    std::function<QCoro::Task<void>()> after = []() -> QCoro::Task<void> {
        // The inner coroutine takes the list as a parameter, not a capture: parameters are copied
        // into the coroutine's frame, while captures die with the temporary lambda at the first
        // suspension. The QPointer covers a list screen that closes before the reload starts.
        if (TicketsController *list = TicketsController::find())
            return [](QPointer<TicketsController> tickets) -> QCoro::Task<void> {
                if (tickets)
                    co_await tickets->_load(true);
            }(list);
        return nothing();
    };
    co_return co_await submit(std::move(call), std::move(after), QString::fromUtf8(kTooManyTickets));
}

QCoro::Task<bool> TicketSubmission::_responseTicket(QString content)
{
    std::function<QCoro::Task<void>()> call = [content]() -> QCoro::Task<void> {
        // Looked up when the call runs, not when it is built. With no ticket registered the
        // exception lands in submit()'s last handler, which logs it and shows no message.
        TicketController *ticket = TicketController::find();
        if (!ticket)
            throw std::runtime_error("no ticket to reply to");
        return ticket->response(content);
    };
    std::function<QCoro::Task<void>()> after = []() -> QCoro::Task<void> {
        // The conversation redraws before the screen goes.
        return QCoro::sleepFor(std::chrono::milliseconds(100));
    };
    co_return co_await submit(std::move(call), std::move(after), QString::fromUtf8(kTooManyReplies));
}

QCoro::Task<bool> TicketSubmission::submit(std::function<QCoro::Task<void>()> call,
                                           std::function<QCoro::Task<void>()> after, QString tooMany)
{
    QPointer<TicketSubmission> self(this);
    setSending(true);
    bool sent = false;
    bool ambiguous = false;
    try {
        co_await call();
        sent = true;
    } catch (const JrpcError &error) {
        // The backend answers a full queue with the session's own code: an
        // expired session logs out, a live one hears why it was refused.
        if (error.code() == api::kSessionExpired)
            ambiguous = true;
        else if (self)
            Messenger::instance().showServiceError();
    } catch (const TransportError &) {
        if (self)
            Messenger::instance().showWithUrl();
    } catch (const std::exception &error) {
        qCWarning(lcApp) << "ticket not sent:" << error.what();
    }
    // This stands outside the handler because C++ does not allow co_await inside a catch block. If
    // the check itself fails for another reason, the session counts as live and the refusal text
    // is shown.
    if (ambiguous) {
        const bool holds = co_await sessionHolds();
        if (holds && self)
            Messenger::instance().show(tooMany);
    }
    if (sent && self) {
        co_await after();
        // The follow-up step waits, so the form may have gone meanwhile; going back then would
        // close some other screen.
        if (self) {
            Messenger::instance().show(QString::fromUtf8(kSent));
            backClosingOverlays();
        }
    }
    if (self)
        setSending(false);
    co_return sent;
}
