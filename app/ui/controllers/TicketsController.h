#pragma once

#include "kit/AsyncResult.h"
#include "models/Ticket.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The ticket list screen: all of the user's tickets and the three lists by
// state, each in the backend's order.
class TicketsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the ticket list route")
    Q_PROPERTY(QVariantList tickets READ tickets NOTIFY ticketsChanged)
    Q_PROPERTY(QVariantList pendingTickets READ pendingTickets NOTIFY ticketsChanged)
    Q_PROPERTY(QVariantList repliedTickets READ repliedTickets NOTIFY ticketsChanged)
    Q_PROPERTY(QVariantList closedTickets READ closedTickets NOTIFY ticketsChanged)
public:
    explicit TicketsController(QObject *parent = nullptr);

    static TicketsController *find();

    const QList<Ticket> &all() const { return m_tickets; }
    QVariantList tickets() const { return toVariant(m_tickets); }
    QVariantList pendingTickets() const { return toVariant(m_pending); }
    QVariantList repliedTickets() const { return toVariant(m_replied); }
    QVariantList closedTickets() const { return toVariant(m_closed); }

    // Always true once the list has arrived.
    Q_INVOKABLE AsyncResult load(bool force);
    QCoro::Task<bool> _load(bool force);
    void _ticketSort();
    // Removes this controller when its screen ends.
    Q_INVOKABLE void release();

    // A ticket as the screens read it: {ticketId, title, content, state,
    // stateText, createdAt, updatedAt, responses: [{type, content, createdAt, fromSupport}]}.
    static QVariantMap toVariant(const Ticket &ticket);
    static QVariantList toVariant(const QList<Ticket> &tickets);
    // "待回復", "已回復", "已關閉" for states 0, 1, 2.
    static QString stateText(qint64 state);

Q_SIGNALS:
    void ticketsChanged();

private:
    QList<Ticket> m_tickets;
    QList<Ticket> m_pending;
    QList<Ticket> m_replied;
    QList<Ticket> m_closed;
};
