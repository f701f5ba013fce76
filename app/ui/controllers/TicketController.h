#pragma once

#include "kit/AsyncResult.h"
#include "models/Ticket.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// One ticket's conversation, with reply and close. Registered by the detail
// route and removed by its screen; when a reply or close changed the ticket,
// its end runs the list's reload (the route argument "runOnClose").
class TicketController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the ticket detail route")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QVariantMap ticket READ ticketVariant NOTIFY ticketChanged)
    Q_PROPERTY(bool closable READ closable NOTIFY ticketChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY ticketChanged)
public:
    static constexpr char kCloseTitle[] = "關閉該問題？";
    static constexpr char kCloseText[] = "關閉該問題反饋即表示該問題已解決";

    // id: the route parameter ("0" when absent); runOnClose: a callable or nothing.
    explicit TicketController(QString id = QStringLiteral("0"), QJSValue runOnClose = {}, QObject *parent = nullptr);

    static TicketController *find();

    QString id() const { return m_id; }
    const Ticket &ticket() const { return m_ticket; }
    QVariantMap ticketVariant() const;
    // Open (awaiting or replied) tickets offer the close action.
    bool closable() const { return m_ticket.state == 0 || m_ticket.state == 1; }
    bool changed() const { return m_changed; }

    // Always bypasses the cache; true once the ticket has arrived.
    Q_INVOKABLE AsyncResult loadTicket(bool force);
    QCoro::Task<bool> _loadTicket();
    // The ticket awaits support again, with the conversation the backend returns.
    QCoro::Task<void> response(QString content);
    QCoro::Task<void> close();
    // The title bar's close action: asks first, then closes.
    Q_INVOKABLE void askClose();
    QCoro::Task<void> _askClose();
    // Removes this controller when its screen ends.
    Q_INVOKABLE void release();

    // The registry's end of the controller.
    void onClose();

Q_SIGNALS:
    void ticketChanged();

private:
    QString m_id;
    QJSValue m_runOnClose;
    Ticket m_ticket;
    bool m_changed = false;
};
