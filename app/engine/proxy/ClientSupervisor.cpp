#include "proxy/ClientSupervisor.h"

#include "proxy/Profile.h"
#include "util/Logging.h"

#include <QElapsedTimer>
#include <QVariant>

#include <QCoro/QCoroTimer>

#include <pwd.h>
#include <unistd.h>

namespace {

// Set on a client process that the supervisor stops, so its end is no crash.
constexpr const char *kKilledByUs = "tiroKilledByUs";

// Profile values are one character per byte; as arguments they go out as
// UTF-8, which gives back the very bytes whenever they were UTF-8 text.
QString argument(const QString &value)
{
    return QString::fromUtf8(value.toLatin1());
}

QString currentUser()
{
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

void markKilled(QProcess *process)
{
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
    terminateNow();
}

void ClientSupervisor::terminateNow()
{
    if (QPointer<QProcess> process = m_process) {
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
    QObject::connect(process, &QProcess::finished, this,
                     [this, process, command](int, QProcess::ExitStatus) { onFinished(process, command); });
    Shell::start(*process, command);
    if (!Shell::started(*process)) {
        qCWarning(lcProxy).noquote() << "start shell failed. reason:" << process->errorString();
        process->deleteLater();
        return nullptr;
    }
    return process;
}

void ClientSupervisor::onFinished(QProcess *process, const ShellCommand &command)
{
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
    if (m_restarts.value() >= 1) {
        m_restarts.countdown();
        next = startProcess(command);
        if (next)
            qCInfo(lcProxy).noquote() << "shell restarted.";
    }
    if (m_process) {
        m_process = next;
    } else if (next) {
        // Stopped meanwhile: the fresh process has no connection to serve.
        markKilled(next);
    }
    if (!next)
        Q_EMIT lost();
}

QCoro::Task<void> ClientSupervisor::stop()
{
    QPointer<ClientSupervisor> self(this);
    QPointer<QProcess> process = m_process;
    m_process = nullptr;
    if (process) {
        markKilled(process);
        // Give it a moment to let go of its port before the next start.
        QElapsedTimer waited;
        waited.start();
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
    // Only this user's processes of our own client's name.
    ShellCommand command{QStringLiteral("killall"), {QStringLiteral("-q"), QStringLiteral("-u"), currentUser(), m_clientName}, {}};
    co_await Shell::run(std::move(command));
}
