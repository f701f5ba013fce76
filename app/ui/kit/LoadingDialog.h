#pragma once

#include "http/TransportError.h"
#include "kit/Messenger.h"
#include "models/JsonRead.h"
#include "rpc/JrpcError.h"

#include <QPointer>


#include <QCoro/QCoroTask>

#include <optional>

// A modal busy dialog around one operation; backend and network failures
// become the standard messages, anything else goes on to the caller.
class LoadingDialog {
public:
    template <class T>
    static QCoro::Task<std::optional<T>> show(QCoro::Task<T> future, QString text)
    {
        const QPointer<QObject> popup(open(text));
        try {
            T result = co_await std::move(future);
            close(popup);
            co_return std::optional<T>(std::move(result));
        } catch (const JrpcError &) {
            close(popup);
            Messenger::instance().showServiceError();
        } catch (const TransportError &) {
            close(popup);
            Messenger::instance().showWithUrl();
        } catch (const JsonTypeError &) {
            // A malformed answer is a failure of the service, not of the screen.
            close(popup);
            Messenger::instance().showServiceError();
        } catch (...) {
            close(popup);
            throw;
        }
        co_return std::nullopt;
    }

    // The dialog alone, for callers that manage the outcome themselves.
    static QObject *open(const QString &text);
    static void close(QObject *popup);
};
