/*
 * Produces asynchronous results on demand: each call starts a coroutine that waits and then
 * returns the given value or throws, and wraps it in an AsyncResult.
 */
#include "kit/SampleResults.h"

#include "http/TransportError.h"
#include "rpc/JrpcError.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

#include <stdexcept>

namespace {

// The timer lives in the coroutine's frame, so it survives the wait. With ms of 0 or less nothing
// is awaited and the caller goes straight on.
QCoro::Task<void> pause(int ms)
{
    if (ms > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(ms);
        co_await timer;
    }
}

QCoro::Task<QVariant> valueLater(int ms, QVariant value)
{
    co_await pause(ms);
    co_return value;
}

// kind is taken by value because it is read after the wait, when a caller's reference could be
// gone.
QCoro::Task<QVariant> failLater(QString kind, int ms)
{
    co_await pause(ms);
    if (kind == QLatin1String("network"))
        throw TransportError(TransportError::Kind::ConnectionFailure, QStringLiteral("connection refused"));
    if (kind == QLatin1String("service"))
        throw JrpcError(-500);
    if (kind == QLatin1String("session"))
        throw JrpcError(-401);
    throw std::runtime_error("sample failure");
}

} // namespace

SampleResults *SampleResults::create(QQmlEngine *, QJSEngine *)
{
    return new SampleResults;
}

AsyncResult SampleResults::later(int ms, const QVariant &value) const
{
    return AsyncResult(valueLater(ms, value));
}

AsyncResult SampleResults::failure(const QString &kind, int ms) const
{
    return AsyncResult(failLater(kind, ms));
}
