#pragma once

#include "models/Ticket.h"
#include "rpc/TiroModule.h"

// The backend's "tickets" module: support tickets.
class TicketProxy : public TiroModule {
public:
    explicit TicketProxy(QString module = QStringLiteral("tickets")) : TiroModule(std::move(module)) {}
    static const TicketProxy &instance();

    QCoro::Task<QList<Ticket>> list(bool forceRefresh = false) const;
    // The ticket with its conversation.
    QCoro::Task<Ticket> detail(qint64 ticketId) const;
    QCoro::Task<void> create(qint64 type, QString title, QString content) const;
    // The conversation after the reply (empty when the answer holds none).
    QCoro::Task<QList<TicketResp>> response(qint64 ticketId, QString content) const;
    QCoro::Task<void> close(qint64 ticketId) const;
};
