/*
 * Lists, opens, answers and closes support tickets through the backend. Answers become Ticket and
 * TicketResp models, and a type error found inside a nested member is thrown again with that
 * member's name, so the message points at the right place. Calls that change a ticket go out with
 * noCache options, while reading a list may use the cache.
 */
#include "rpc/TicketProxy.h"

#include "models/JsonRead.h"
#include "runtime/ServiceRegistry.h"

namespace {

// Shared by detail() and response(). The first reads the list from a named member, the second from
// the answer itself, so an empty member name passes the error on unchanged.
QList<TicketResp> responsesOf(const QJsonArray &list, const QString &member)
{
    try {
        return JsonRead::mapList(list, TicketResp::fromJson);
    } catch (const JsonTypeError &error) {
        throw member.isEmpty() ? error : error.within(member);
    }
}

} // namespace

const TicketProxy &TicketProxy::instance()
{
    return ServiceRegistry::instance().ensure<TicketProxy>();
}

QCoro::Task<QList<Ticket>> TicketProxy::list(bool forceRefresh) const
{
    JrpcOptions o;
    o.forceRefresh = forceRefresh;
    const QJsonValue result = co_await call(QStringLiteral("tickets_list"), o);
    co_return JsonRead::mapList(result, Ticket::fromJson);
}

QCoro::Task<Ticket> TicketProxy::detail(qint64 ticketId) const
{
    JrpcOptions o;
    o.params = QVariantMap{{QStringLiteral("ticket_id"), ticketId}};
    // The conversation can grow at any time, so opening a ticket asks for a fresh answer.
    o.forceRefresh = true;
    const QJsonObject result = JsonRead::object(co_await call(QStringLiteral("tickets_detail"), o));
    Ticket ticket;
    try {
        ticket = Ticket::fromJson(result.value(QStringLiteral("ticket")));
    } catch (const JsonTypeError &error) {
        // Ticket::fromJson sees only the inner value, so the member name has to be added here.
        throw error.within(QStringLiteral("ticket"));
    }
    const QJsonValue resps = result.value(QStringLiteral("ticket_resps"));
    // A missing or null conversation leaves the responses as they are; another value that is not
    // an array is left to JsonRead::array.
    if (!resps.isUndefined() && !resps.isNull()) {
        const QJsonArray list = JsonRead::array(result, QStringLiteral("ticket_resps"));
        ticket.responses = responsesOf(list, QStringLiteral("ticket_resps"));
    }
    co_return ticket;
}

QCoro::Task<void> TicketProxy::create(qint64 type, QString title, QString content) const
{
    const QVariantMap params{{QStringLiteral("type"), type},
                                                     {QStringLiteral("title"), title},
                                                     {QStringLiteral("content"), content}};
    co_await call(QStringLiteral("create"), noCache(params));
}

QCoro::Task<QList<TicketResp>> TicketProxy::response(qint64 ticketId, QString content) const
{
    const QVariantMap params{{QStringLiteral("ticket_id"), ticketId}, {QStringLiteral("content"), content}};
    const QJsonValue result = co_await call(
        QStringLiteral("reply"), noCache(params));
    // An answer that is not an array counts as no conversation instead of a type error.
    if (!result.isArray() || result.toArray().isEmpty())
        co_return QList<TicketResp>();
    co_return responsesOf(result.toArray(), QString());
}

QCoro::Task<void> TicketProxy::close(qint64 ticketId) const
{
    const QVariantMap params{{QStringLiteral("ticket_id"), ticketId}};
    co_await call(QStringLiteral("close"), noCache(params));
}
