/*
 * Carries text calls between the library and the host over the C interface, in both directions.
 * Going out, invoke() passes the host a PendingReply as reply context, waits until deliver() has
 * filled it, and turns the status into a value or an exception. Coming in, the endpoint's callback
 * converts the C strings and receive() looks up the channel's handler; answer() runs it and turns
 * its result or exception into a reply.
 */
#include "runtime/MethodChannel.h"

#include "runtime/ServiceRegistry.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

// Holds a reply until the caller's coroutine collects it.
class PendingReply : public QObject {
    Q_OBJECT
public:
    bool done = false;
    int status = TIRO_REPLY_NOT_IMPLEMENTED;
    std::optional<QString> value;

    static void deliver(void *context, int status, const char *value)
    {
        auto *self = static_cast<PendingReply *>(context);
        if (self->done)
            return;  // answered once only
        self->done = true;
        self->status = status;
        if (value)
            self->value = QString::fromUtf8(value);
        // Comes last: the waiting invoke() may resume inside this signal, read the fields above
        // and destroy the object.
        Q_EMIT self->finished();
    }

Q_SIGNALS:
    void finished();
};

// Takes its parameters by value because it can outlive receive(). The copied handler keeps its
// captures alive while it runs, even if removeHandler() is called meanwhile.
QCoro::Task<void> answer(MethodChannel::Handler handler, QString method, std::optional<QString> argument,
                         TiroReplyFn reply, void *replyContext)
{
    int status = TIRO_REPLY_SUCCESS;
    QByteArray text;
    bool hasText = false;
    try {
        const auto result = co_await handler(std::move(method), std::move(argument));
        if (result) {
            text = result->toUtf8();
            hasText = true;
        }
    } catch (const MethodNotImplemented &) {
        status = TIRO_REPLY_NOT_IMPLEMENTED;
    } catch (const std::exception &e) {
        status = TIRO_REPLY_ERROR;
        text = e.what();
        hasText = true;
    }
    // The pointer is valid only until reply() returns. hasText keeps an empty result (an empty
    // string) apart from no result (null).
    reply(replyContext, status, hasText ? text.constData() : nullptr);
}

} // namespace

MethodChannel &MethodChannel::instance()
{
    return ServiceRegistry::instance().ensure<MethodChannel>();
}

TiroEndpoint MethodChannel::endpoint()
{
    TiroEndpoint endpoint;
    endpoint.context = this;
    endpoint.call = [](void *context, const char *channel, const char *method, const char *argument,
                       TiroReplyFn reply, void *replyContext) {
        // A null argument stays none, while "" becomes an empty string.
        std::optional<QString> arg;
        if (argument)
            arg = QString::fromUtf8(argument);
        static_cast<MethodChannel *>(context)->receive(QString::fromUtf8(channel), QString::fromUtf8(method),
                                                       std::move(arg), reply, replyContext);
    };
    return endpoint;
}

QCoro::Task<std::optional<QString>> MethodChannel::invoke(QString channel, QString method, std::optional<QString> argument)
{
    if (!m_host.call)
        throw MissingPluginException(channel, method);
    auto pending = std::make_unique<PendingReply>();
    // The UTF-8 buffers are locals of the coroutine, so they stay valid while it waits for a late
    // reply.
    const QByteArray channelUtf8 = channel.toUtf8();
    const QByteArray methodUtf8 = method.toUtf8();
    const QByteArray argumentUtf8 = argument ? argument->toUtf8() : QByteArray();
    m_host.call(m_host.context, channelUtf8.constData(), methodUtf8.constData(),
                argument ? argumentUtf8.constData() : nullptr, &PendingReply::deliver, pending.get());
    // A host that replied inside the call has already emitted finished; waiting for it now would
    // never end.
    if (!pending->done)
        co_await qCoro(pending.get(), &PendingReply::finished);
    switch (pending->status) {
    case TIRO_REPLY_SUCCESS:
        co_return pending->value;
    case TIRO_REPLY_ERROR:
        throw PlatformException(pending->value.value_or(QString()));
    // Any status other than success or error counts as not implemented.
    default:
        throw MissingPluginException(channel, method);
    }
}

void MethodChannel::setHandler(const QString &channel, Handler handler)
{
    // A second handler for the same channel replaces the first.
    m_handlers.insert(channel, std::move(handler));
}

void MethodChannel::removeHandler(const QString &channel)
{
    m_handlers.remove(channel);
}

void MethodChannel::receive(const QString &channel, const QString &method, std::optional<QString> argument,
                            TiroReplyFn reply, void *replyContext)
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        reply(replyContext, TIRO_REPLY_NOT_IMPLEMENTED, nullptr);
        return;
    }
    // The returned task is dropped on purpose: the coroutine starts at once and carries on by
    // itself after receive() has returned.
    answer(*it, method, std::move(argument), reply, replyContext);
}

#include "MethodChannel.moc"
