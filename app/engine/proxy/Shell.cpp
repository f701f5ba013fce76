#include "proxy/Shell.h"

#include "util/Logging.h"

#include <QProcess>

#include <QCoro/QCoroProcess>

#include <chrono>
#include <vector>

#include <unistd.h>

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
    if (command.privateEnvironment.isEmpty()) {
        process.start();
        return;
    }
    // The child gets an environment of its own, built here in full: this
    // process's entries and the private ones as raw bytes (QProcessEnvironment
    // would re-encode them as UTF-8). The child only swaps the pointer between
    // fork and exec, so the application's own environment never holds them.
    std::vector<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        bool replaced = false;
        for (const auto &given : command.privateEnvironment)
            replaced = replaced || text.startsWith(given.first + '=');
        if (!replaced)
            entries.push_back(text);
    }
    for (const auto &given : command.privateEnvironment)
        entries.push_back(given.first + '=' + given.second);
    std::vector<char *> pointers;
    for (QByteArray &entry : entries)
        pointers.push_back(entry.data());
    pointers.push_back(nullptr);

    char **const own = environ;
    char **const child = pointers.data();
    process.setChildProcessModifier([child] { environ = child; });
    process.start();
    process.setChildProcessModifier({});
    // Should the child ever share this memory until exec, the pointer comes back.
    if (environ == child)
        environ = own;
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
