/*
 * Runs the local client as a child process and keeps m_process pointing at the one in use. start
 * builds the command line and hands it to startProcess, which records the pid and ties the end of
 * the process to onFinished; that either starts the same command again or emits lost. A requested
 * stop marks the process first, so that onFinished does not take its end for a crash. The
 * coroutines hold guarded pointers, because the supervisor or the process can be deleted while
 * they are suspended.
 */
#include "proxy/ClientSupervisor.h"

#include "proxy/ListenerOwner.h"
#include "proxy/Profile.h"
#include "util/Logging.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QVariant>

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroIODevice>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Set on a client process that the supervisor stops, so its end is no crash.
constexpr const char *kKilledByUs = "tiroKilledByUs";
// The client's pid, kept for its record after it has ended.
constexpr const char *kPid = "tiroPid";

// Profile values are one character per byte; as arguments they go out as
// UTF-8, which gives back the very bytes whenever they were UTF-8 text.
QString argument(const QString &value)
{
    // An é in UTF-8 is held as two characters, C3 and A9; toLatin1 turns them into those two bytes
    // and fromUtf8 joins them into one letter.
    return QString::fromUtf8(value.toLatin1());
}

// One SOCKS5 greeting (no authentication) and its answer.
QCoro::Task<bool> greets(quint16 port)
{
    QTcpSocket socket;
    if (!co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port, QIODevice::ReadWrite,
                                               std::chrono::seconds(2)))
        co_return false;
    // Version 5, one method offered, and that method is 0, no authentication. The answer expected
    // below is version 5 and method 0.
    socket.write(QByteArray("\x05\x01\x00", 3));
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    // The two bytes may arrive separately, so each read asks for what is still missing. The loop
    // also ends when the peer closes or about two seconds have passed.
    while (answer.size() < 2 && socket.state() == QAbstractSocket::ConnectedState && waited.elapsed() < 2000)
        answer += co_await qCoro(socket).read(2 - answer.size(), std::chrono::milliseconds(500));
    socket.abort();
    co_return answer == QByteArray("\x05\x00", 2);
}

void markKilled(QProcess *process)
{
    // Marked before the signal is sent, so that onFinished finds the mark whenever it runs.
    process->setProperty(kKilledByUs, true);
    process->terminate();
}

} // namespace

ClientSupervisor::ClientSupervisor(QObject *parent)
    : QObject(parent)
{
}

ClientSupervisor::~ClientSupervisor()
{
    // Done while m_record still exists, since onFinished writes to it. The child process object
    // itself is deleted later, by the destructor of QObject.
    terminateNow();
}

void ClientSupervisor::terminateNow()
{
    if (QPointer<QProcess> process = m_process) {
        // waitForFinished can run onFinished before it returns; by then the member is clear and
        // the mark is set.
        m_process = nullptr;
        markKilled(process);
        process->waitForFinished(2000);
    }
}

bool ClientSupervisor::start(const Profile &profile, int socksPort)
{
    if (!m_resourcePath) {
        qCWarning(lcProxy) << "start shell failed. reason: the resource folder is not known";
        return false;
    }
    ShellCommand command;
    command.program = *m_resourcePath + QLatin1Char('/') + m_clientName;
    command.arguments = {
        QStringLiteral("-s"), argument(profile.host),
        QStringLiteral("-p"), argument(profile.port),
        // The password travels in the environment: the command line is visible to every local user.
        QStringLiteral("-k"), QString(),
        QStringLiteral("-m"), argument(profile.method),
        QStringLiteral("-O"), argument(profile.protocol),
        QStringLiteral("-G"), argument(profile.protoparam),
        QStringLiteral("-o"), argument(profile.obfs),
        QStringLiteral("-g"), argument(profile.obfsparam),
        QStringLiteral("-b"), QStringLiteral("127.0.0.1"),
        QStringLiteral("-l"), QString::number(socksPort),
    };
    command.privateEnvironment = {{QByteArrayLiteral("TR_SS_PASSWORD"), profile.password.toLatin1()}};
    m_process = startProcess(command);
    return running();
}

QProcess *ClientSupervisor::startProcess(const ShellCommand &command)
{
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Never outlives us, however we end: SIGTERM when its parent dies (also
    // if that happened before the request took effect).
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec, so it makes plain system calls. The parent's pid is
    // taken before the fork: if the parent has died since, the child has been adopted, getppid()
    // differs and the child leaves at once.
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
    });
    // The command is captured by value, because onFinished needs it for a restart long after the
    // caller's copy is gone.
    QObject::connect(process, &QProcess::finished, this,
                     [this, process, command](int, QProcess::ExitStatus) { onFinished(process, command); });
    Shell::start(*process, command);
    if (!Shell::started(*process)) {
        qCWarning(lcProxy).noquote() << "start shell failed. reason:" << process->errorString();
        process->deleteLater();
        return nullptr;
    }
    process->setProperty(kPid, process->processId());
    m_record.add(process->processId());
    return process;
}

// Tells three ends apart: one we asked for, a clean exit with code 0, and a failure. Any signal or
// non-zero code is a failure and uses up one restart if there is one left.
void ClientSupervisor::onFinished(QProcess *process, const ShellCommand &command)
{
    m_record.remove(process->property(kPid).toLongLong());
    if (process->property(kKilledByUs).toBool()) {
        qCInfo(lcProxy).noquote() << "shell terminated. reason: killed";
        process->deleteLater();
        return;
    }
    const bool crashed = process->exitStatus() == QProcess::CrashExit;
    // A clean exit is not noticed; the handle stays as it is.
    if (!crashed && process->exitCode() == 0)
        return;
    process->deleteLater();
    // Killed by someone else: the signal, negated, stands for the status.
    const int status = crashed ? -process->exitCode() : process->exitCode();
    qCInfo(lcProxy).noquote() << "shell terminated. exitCode:" << status;
    QProcess *next = nullptr;
    // With a budget of 10, ten failures in a row are each followed by a new start and the eleventh
    // emits lost, unless the budget is refilled in between. A start that fails uses up a restart
    // too.
    if (m_restarts.value() >= 1) {
        m_restarts.countdown();
        next = startProcess(command);
        if (next)
            qCInfo(lcProxy).noquote() << "shell restarted.";
    }
    // deleteLater has not removed the ended process yet, so the member is still set unless it was
    // cleared. A null next makes running() false.
    if (m_process) {
        m_process = next;
    } else if (next) {
        // Stopped meanwhile: the fresh process has no connection to serve.
        markKilled(next);
    }
    // Emitted last, so that listeners find running() up to date.
    if (!next)
        Q_EMIT lost();
}

QCoro::Task<void> ClientSupervisor::stop()
{
    QPointer<ClientSupervisor> self(this);
    QPointer<QProcess> process = m_process;
    // Cleared before the first suspension: running() is false from here on, and a pending
    // waitUntilListening ends with gone.
    m_process = nullptr;
    if (process) {
        markKilled(process);
        // Give it a moment to let go of its port before the next start.
        QElapsedTimer waited;
        waited.start();
        // onFinished schedules the process for deletion, which can happen during a sleep; the
        // guarded pointer then turns null and ends the wait.
        while (process && process->state() != QProcess::NotRunning && waited.elapsed() < 3000)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    }
    if (!self)
        co_return;
    m_restarts.reset();
    co_await killLeftovers();
}

QCoro::Task<void> ClientSupervisor::killLeftovers()
{
    QPointer<ClientSupervisor> self(this);
    QList<ClientRecord::Entry> left = ClientRecord::leftovers(ClientRecord::folder(), m_record.path());
    // The own record is among those read, so the client in use is in the list and has to be taken
    // out.
    if (m_process) {
        const qint64 current = m_process->processId();
        left.removeIf([current](const ClientRecord::Entry &entry) { return entry.pid == current; });
    }
    for (const ClientRecord::Entry &entry : left) {
        qCInfo(lcProxy) << "ending leftover local client" << entry.pid;
        ::kill(pid_t(entry.pid), SIGTERM);
    }
    QElapsedTimer waited;
    waited.start();
    // Clients of an earlier run are not our children and cannot be waited for as such, so their
    // start times in /proc are polled instead.
    const auto anyAlive = [&left] {
        return std::any_of(left.cbegin(), left.cend(), [](const ClientRecord::Entry &entry) { return ClientRecord::alive(entry); });
    };
    while (anyAlive() && waited.elapsed() < 3000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    for (const ClientRecord::Entry &entry : left) {
        // Checked again just before the signal: a pid that has meanwhile gone to another process
        // has a different start time and is passed over.
        if (ClientRecord::alive(entry))
            ::kill(pid_t(entry.pid), SIGKILL);
    }
    if (!self)
        co_return;
    for (const ClientRecord::Entry &entry : left)
        m_record.remove(entry.pid);
}

QCoro::Task<ClientSupervisor::Readiness> ClientSupervisor::waitUntilListening(int port)
{
    QPointer<ClientSupervisor> self(this);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        // Looked at on each turn, since a stop or a restart can happen during the sleep. After a
        // restart the new client's pid is the one compared.
        if (!self || !m_process)
            co_return Readiness::gone;
        const std::optional<bool> ours = ListenerOwner::ownedBy(quint16(port), m_process->processId());
        // No value means that the owner is not known yet, and the loop tries again. A greeting
        // that fails is also repeated, until the ten seconds are over.
        if (ours && !*ours) {
            qCWarning(lcProxy) << "another program listens on the SOCKS port" << port;
            co_return Readiness::taken;
        }
        if (ours && co_await greets(quint16(port)))
            co_return Readiness::ready;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return Readiness::timedOut;
}
