/*
 * Loads the ticket list, splits it into pending, replied and closed groups, and turns tickets into
 * maps for QML. load() wraps _load(), which stores the list and calls _ticketSort() to rebuild the
 * groups and emit ticketsChanged. The converters are static and keep no state, so TicketController
 * uses them for its single ticket too.
 */
#include "controllers/TicketsController.h"

#include "rpc/TicketProxy.h"
#include "runtime/ServiceRegistry.h"

#include <QPointer>
#include <QTimer>

TicketsController::TicketsController(QObject *parent) : QObject(parent) {}

TicketsController *TicketsController::find()
{
    return ServiceRegistry::instance().find<TicketsController>();
}

AsyncResult TicketsController::load(bool force)
{
    return AsyncResult::of(_load(force));
}

QCoro::Task<bool> TicketsController::_load(bool force)
{
    QPointer<TicketsController> self(this);
    // If this throws, the previous tickets and groups stay as they are.
    QList<Ticket> tickets = co_await TicketProxy::instance().list(force);
    if (!self)
        co_return true;
    m_tickets = std::move(tickets);
    // The groups are copies, so they must be rebuilt whenever m_tickets is replaced, or the screen
    // would go on showing the old tickets.
    _ticketSort();
    co_return true;
}

void TicketsController::_ticketSort()
{
    // Without clearing, a second load would list each ticket twice. Within a group the order of
    // m_tickets is kept; a ticket with a state outside 0 to 2 stays in m_tickets but joins no
    // group.
    m_pending.clear();
    m_replied.clear();
    m_closed.clear();
    for (const Ticket &ticket : std::as_const(m_tickets)) {
        if (ticket.state == 0)
            m_pending.append(ticket);
        else if (ticket.state == 1)
            m_replied.append(ticket);
        else if (ticket.state == 2)
            m_closed.append(ticket);
    }
    Q_EMIT ticketsChanged();
}

void TicketsController::release()
{
    // Later, not while QML is still inside a call of this object; and only
    // this one, not one a new list screen has registered meanwhile.
    QPointer<TicketsController> self(this);
    QTimer::singleShot(0, [self] {
        auto &registry = ServiceRegistry::instance();
        if (self && registry.find<TicketsController>() == self)
            registry.remove<TicketsController>(/*force=*/true);
    });
}

QString TicketsController::stateText(qint64 state)
{
    switch (state) {
    case 0:
        return QStringLiteral("待回復");
    case 1:
        return QStringLiteral("已回復");
    case 2:
        return QStringLiteral("已關閉");
    // Other states, such as the -1 of a ticket not loaded yet, give an empty text.
    default:
        return QString();
    }
}

QVariantMap TicketsController::toVariant(const Ticket &ticket)
{
    // Built even when there are no replies, so QML finds an empty list and not a missing key.
    QVariantList responses;
    for (const TicketResp &resp : ticket.responses) {
        // Any type other than 0 counts as support: type 0 gives fromSupport false, type 1 gives
        // true.
        responses.append(QVariantMap{{QStringLiteral("type"), resp.type},
                                     {QStringLiteral("content"), resp.content},
                                     {QStringLiteral("createdAt"), resp.createdAt},
                                     {QStringLiteral("fromSupport"), resp.type != 0}});
    }
    return QVariantMap{{QStringLiteral("ticketId"), ticket.ticketId},
                       {QStringLiteral("title"), ticket.title},
                       {QStringLiteral("content"), ticket.content},
                       {QStringLiteral("state"), ticket.state},
                       {QStringLiteral("stateText"), stateText(ticket.state)},
                       {QStringLiteral("createdAt"), ticket.createdAt},
                       {QStringLiteral("updatedAt"), ticket.updatedAt},
                       {QStringLiteral("responses"), responses}};
}

QVariantList TicketsController::toVariant(const QList<Ticket> &tickets)
{
    QVariantList list;
    // Order and count are kept, so row 2 in QML is tickets[2] here.
    for (const Ticket &ticket : tickets)
        list.append(toVariant(ticket));
    return list;
}
