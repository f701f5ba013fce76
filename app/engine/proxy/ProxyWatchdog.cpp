#include "proxy/ProxyWatchdog.h"

#include "util/Logging.h"

#include <QCoreApplication>
#include <QProcess>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int pidfdOpen(qint64 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

} // namespace

ProxyWatchdog::~ProxyWatchdog()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool ProxyWatchdog::armed()
{
    if (m_pidfd < 0)
        return false;
    // Readable once the watch has ended.
    pollfd watched{m_pidfd, POLLIN, 0};
    if (::poll(&watched, 1, 0) == 0)
        return true;
    ::close(m_pidfd);
    m_pidfd = -1;
    m_pid = 0;
    return false;
}

bool ProxyWatchdog::arm(const QString &helperPath, const QString &clientRecord)
{
    if (armed())
        return true;
    QProcess watch;
    watch.setProgram(helperPath);
    watch.setArguments({QStringLiteral("-m"), QStringLiteral("watch"), QStringLiteral("-w"),
                        QString::number(QCoreApplication::applicationPid()), QStringLiteral("-c"), clientRecord});
    // It outlives us: it must hold none of our pipes (a reader of our output
    // would otherwise wait for it too). Its error lines still reach our stderr.
    watch.setStandardInputFile(QProcess::nullDevice());
    watch.setStandardOutputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!watch.startDetached(&pid)) {
        qCWarning(lcProxy).noquote() << "the proxy settings watchdog did not start:" << watch.errorString();
        return false;
    }
    m_pid = pid;
    m_pidfd = pidfdOpen(pid);
    return true;
}

void ProxyWatchdog::disarm()
{
    if (!armed())
        return;
    // Through the pidfd: never a process that has taken over the pid.
    ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGTERM, nullptr, 0);
    ::close(m_pidfd);
    m_pidfd = -1;
    m_pid = 0;
}
