#pragma once

#include "runtime/ChannelAbi.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

// The host answered a call with an error.
class PlatformException : public std::runtime_error {
public:
    explicit PlatformException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Nobody on the other side handles the channel or the method.
class MissingPluginException : public PlatformException {
public:
    MissingPluginException(const QString &channel, const QString &method)
        : PlatformException(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel)) {}
};

// Thrown by a handler for a method it does not know.
struct MethodNotImplemented {};

// The library's side of the method channels to the host.
class MethodChannel {
public:
    using Handler = std::function<QCoro::Task<std::optional<QString>>(QString method, std::optional<QString> argument)>;

    static MethodChannel &instance();

    // Where calls to the host go; without a host every call is a MissingPluginException.
    void setHost(TiroEndpoint host) { m_host = host; }
    void clearHost() { m_host = {}; }
    // The endpoint the host calls the library through.
    TiroEndpoint endpoint();

    QCoro::Task<std::optional<QString>> invoke(QString channel, QString method,
                                               std::optional<QString> argument = std::nullopt);
    // A handler answers with a result (or none), throws MethodNotImplemented,
    // or throws anything else, which becomes an error reply.
    void setHandler(const QString &channel, Handler handler);
    void removeHandler(const QString &channel);

    // Delivers a call from the host (the endpoint's entry point).
    void receive(const QString &channel, const QString &method, std::optional<QString> argument,
                 TiroReplyFn reply, void *replyContext);

private:
    TiroEndpoint m_host{};
    QHash<QString, Handler> m_handlers;
};
