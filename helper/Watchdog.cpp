#include "Watchdog.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// Start time of a process in clock ticks after boot (field 22 of its stat
// line); empty when there is no such process. With the pid it names one
// process for good, whatever pids are reused later.
std::string startTime(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return {};
    // The name (field 2) may hold spaces and parentheses: count from its end.
    const auto end = line.rfind(')');
    if (end == std::string::npos)
        return {};
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22)
            return field;
    }
    return {};
}

bool alive(pid_t pid, const std::string &start)
{
    return !start.empty() && startTime(pid) == start;
}

void sleepMs(long ms)
{
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void endClients(const std::string &path)
{
    if (path.empty())
        return;
    std::vector<std::pair<pid_t, std::string>> clients;
    {
        std::ifstream in(path);
        long pid = 0;
        std::string start;
        while (in >> pid >> start) {
            if (pid > 1)
                clients.emplace_back(pid_t(pid), start);
        }
    }
    for (const auto &[pid, start] : clients) {
        if (alive(pid, start))
            ::kill(pid, SIGTERM);
    }
    // A moment to let go of their ports, then no more asking.
    for (int round = 0; round < 100; ++round) {
        bool any = false;
        for (const auto &[pid, start] : clients)
            any = any || alive(pid, start);
        if (!any)
            break;
        sleepMs(20);
    }
    for (const auto &[pid, start] : clients) {
        if (alive(pid, start))
            ::kill(pid, SIGKILL);
    }
    ::unlink(path.c_str());
}

// Blocks until the process has ended (also when it is a zombie not yet reaped).
void waitForEnd(pid_t pid)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0 && errno == ENOSYS) {
        // A kernel without pidfds: asked ten times a second instead.
        while (::kill(pid, 0) == 0 || errno == EPERM)
            sleepMs(100);
        return;
    }
    if (fd < 0)
        return; // already gone
    pollfd watched{fd, POLLIN, 0};
    while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

} // namespace

int watchClient(pid_t client, const std::string &clientRecord, SettingsKeeper &keeper)
{
    // Out of the client's session and terminal: a hang-up or ^C that ends the
    // client must find the watchdog still there.
    ::setsid();
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    waitForEnd(client);
    const bool restored = keeper.restoreAfterDeath();
    endClients(clientRecord);
    if (!restored)
        std::fprintf(stderr, "proxy_conf_helper: the proxy settings could not be put back\n");
    return restored ? 0 : 4;
}
