#pragma once

#include <QHostAddress>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// The latency probe: a TCP "ping"/"pong" exchange with a node's endpoint.
namespace Net {

// How long the probe waits for the peer to close after "ping" was sent.
inline constexpr std::chrono::seconds kCloseWait{5};

// Milliseconds (half the round trip, adjusted as the nodes screen expects),
// or -1 when the connect fails, times out, or no "pong" arrives before the
// peer closes. Socket failures are quiet; other errors reach the caller.
QCoro::Task<int> ping(QString host, int port, std::chrono::milliseconds timeout,
                      std::optional<QHostAddress> srcAddr = std::nullopt);

// The reported value for a measured half round trip: above 100 ms less 20 to
// 39, above 40 ms less 10 to 19, else as measured.
int adjust(int halfMillis);

} // namespace Net
