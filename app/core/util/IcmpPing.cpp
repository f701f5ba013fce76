/*
 * Runs the system's ping once for a host and reads the round-trip time from its text output.
 * once() starts the process, awaits its end and hands the standard output to parseReplyTime(). A
 * failed start throws, while a missing reply or an overrun gives an empty result.
 */
#include "util/IcmpPing.h"

#include <QProcess>
#include <QRegularExpression>

#include <QCoro/QCoroProcess>

#include <cmath>
#include <stdexcept>

namespace IcmpPing {

// "time=12.5 ms" gives 13 and "time<1 ms" gives 1; output without such a field gives none.
std::optional<int> parseReplyTime(const QByteArray &output)
{
    static const QRegularExpression time(QStringLiteral(R"(time[=<]\s*([0-9]+(?:\.[0-9]+)?)\s*ms)"));
    const QRegularExpressionMatch match = time.match(QString::fromLatin1(output));
    if (!match.hasMatch())
        return std::nullopt;
    return int(std::lround(match.captured(1).toDouble()));
}

QCoro::Task<std::optional<int>> once(QString host)
{
    // A host that starts with "-" would be read as an option.
    if (host.isEmpty() || host.startsWith(QLatin1Char('-')))
        throw std::runtime_error("not a host name");
    QProcess process;
    process.setProgram(QStringLiteral("ping"));
    process.setArguments({QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                          QString::number(kReplyWaitSeconds), host});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    auto coProcess = qCoro(process);
    if (!co_await coProcess.start(QIODevice::ReadOnly, std::chrono::seconds(5)))
        throw std::runtime_error("the ping utility could not be started");
    // The utility ends by itself after its reply wait; the bound covers a
    // slow name lookup.
    if (!co_await coProcess.waitForFinished(std::chrono::seconds(kReplyWaitSeconds + 4))) {
        // The blocking wait, at most one second, lets the killed process end before the QProcess
        // is destroyed.
        process.kill();
        process.waitForFinished(1000);
        co_return std::nullopt;
    }
    co_return parseReplyTime(process.readAllStandardOutput());
}

} // namespace IcmpPing
