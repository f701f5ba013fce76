#include "proxy/Shell.h"

#include "util/Logging.h"

#include <QProcess>

#include <QCoro/QCoroProcess>

#include <chrono>

namespace {

// The commands run this way (helper, lsof, gsettings, killall) finish within
// moments; one that hangs must not hold a connection attempt for ever.
constexpr std::chrono::seconds kTimeout{30};

struct Outcome {
    int status = -1;
    QByteArray output;
};

QCoro::Task<Outcome> execute(ShellCommand command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Shell::start(process, command);
    if (!Shell::started(process)) {
        qCWarning(lcProxy).noquote() << "run shell failed. reason:" << process.errorString();
        co_return Outcome{};
    }
    if (!co_await qCoro(process).waitForFinished(std::chrono::duration_cast<std::chrono::milliseconds>(kTimeout))) {
        qCWarning(lcProxy).noquote() << "run shell failed. reason:" << command.text() << "did not finish in time";
        process.kill();
        process.waitForFinished(1000);
        co_return Outcome{};
    }
    Outcome outcome;
    outcome.output = process.readAllStandardOutput();
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
    co_return outcome;
}

} // namespace

bool Shell::started(QProcess &process)
{
    // Only fork and exec lie between start() and this: no real wait.
    return process.waitForStarted(5000);
}

void Shell::start(QProcess &process, const ShellCommand &command)
{
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    // QProcessEnvironment would re-encode values as UTF-8; the child inherits
    // the environment as it is at fork time, so the raw bytes are put there for
    // the length of the start call only.
    for (const auto &entry : command.privateEnvironment)
        qputenv(entry.first.constData(), entry.second);
    process.start();
    for (const auto &entry : command.privateEnvironment)
        qunsetenv(entry.first.constData());
}

QCoro::Task<int> Shell::run(ShellCommand command)
{
    const Outcome outcome = co_await execute(std::move(command));
    co_return outcome.status;
}

QCoro::Task<QString> Shell::runRet(ShellCommand command)
{
    const Outcome outcome = co_await execute(std::move(command));
    co_return QString::fromUtf8(outcome.output);
}
