#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QProcess;

#include <QCoro/QCoroTask>

// Outside programs, always started with separate arguments and never through
// a shell, so no value is ever split or interpreted.
struct ShellCommand {
    QString program;
    QStringList arguments;
    // Extra environment entries given to this child only, as raw bytes
    // (secrets that must not appear on the command line).
    QList<QPair<QByteArray, QByteArray>> privateEnvironment;

    QString text() const { return (QStringList{program} + arguments).join(QLatin1Char(' ')); }
};

namespace Shell {

// Exit status of the command (128 + signal when it was killed); -1 when it
// could not be run at all or did not finish in time, after the console line
// "run shell failed. reason: ...".
QCoro::Task<int> run(ShellCommand command);
// Its standard output; empty text on the same failures.
QCoro::Task<QString> runRet(ShellCommand command);

// Starts a process of the command (not yet started) with its private
// environment applied; the caller owns and watches it.
void start(QProcess &process, const ShellCommand &command);
// Whether the process got as far as running (answers once exec succeeded or failed).
bool started(QProcess &process);

} // namespace Shell
