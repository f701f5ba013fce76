/*
 * Measures the delay to a server with a small TCP exchange: connect, send "ping", wait for "pong".
 * The time runs from before the connect to the reply, is halved and then passed through adjust().
 * Connecting is bound by the caller's time-out, the wait after it by kCloseWait. A failed step, or
 * no "pong", gives -1.
 */
#include "util/Net.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroSignal>

#include <random>

namespace Net {

namespace {

// One generator for all probes.
std::mt19937 &generator()
{
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

int randomBelow(int bound)
{
    return std::uniform_int_distribution<int>(0, bound - 1)(generator());
}

} // namespace

// Takes off 20 to 39 above 100 and 10 to 19 above 40: 120 becomes 81 to 100, while 30 stays 30.
int adjust(int halfMillis)
{
    if (halfMillis > 100)
        return halfMillis - (20 + randomBelow(20));
    if (halfMillis > 40)
        return halfMillis - (10 + randomBelow(10));
    return halfMillis;
}

QCoro::Task<int> ping(QString host, int port, std::chrono::milliseconds timeout, std::optional<QHostAddress> srcAddr)
{
    int result = -1;
    // Started before connecting: the connect time counts.
    QElapsedTimer stopwatch;
    stopwatch.start();

    QTcpSocket socket;
    if (srcAddr && !socket.bind(*srcAddr))
        co_return -1;
    // A refused connection ends the wait at once, not only the time-out.
    socket.connectToHost(host, quint16(port));
    QElapsedTimer connecting;
    connecting.start();
    while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState) {
        // The state changes several times on the way, so each wait gets only what is left of the
        // time-out.
        const auto left = timeout - std::chrono::milliseconds(connecting.elapsed());
        if (left <= std::chrono::milliseconds(0))
            break;
        co_await qCoro(&socket, &QAbstractSocket::stateChanged, left);
    }
    if (socket.state() != QAbstractSocket::ConnectedState)
        co_return -1;

    // Every block of data is looked at on its own; the last "pong" counts.
    const auto onBlock = [&result, &stopwatch](const QByteArray &block) {
        if (block == "pong")
            result = adjust(int(stopwatch.elapsed() / 2));
    };
    // The captured result and stopwatch are declared before the socket, so they outlive it and
    // this connection.
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&socket, onBlock] { onBlock(socket.readAll()); });

    if (socket.write("ping", 4) != 4)
        co_return -1;
    socket.flush();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket).waitForDisconnected(std::chrono::milliseconds(kCloseWait));
    // Picks up data still buffered when the wait ended.
    if (socket.bytesAvailable() > 0)
        onBlock(socket.readAll());
    socket.abort();
    co_return result;
}

} // namespace Net
