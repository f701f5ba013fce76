#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// One ICMP echo through the system's ping utility (which holds the
// privilege to send raw ICMP).
namespace IcmpPing {

// Longest wait for the reply; the utility is stopped after it in any case.
inline constexpr int kReplyWaitSeconds = 1;

// The round-trip time in whole milliseconds, or none when no reply came.
// Throws std::runtime_error when the utility cannot be run.
QCoro::Task<std::optional<int>> once(QString host);

// The reply time in a ping output line ("... time=0.045 ms"), rounded.
std::optional<int> parseReplyTime(const QByteArray &output);

} // namespace IcmpPing
