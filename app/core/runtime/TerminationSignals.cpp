/*
 * Turns process signals into Qt signals through a socket pair. The handler writes the signal
 * number as one byte, the notifier wakes the event loop, and readPending() emits received() there,
 * outside the handler. The pair is global because a signal handler gets no object pointer, which
 * is why only one instance may live at a time.
 */
#include "runtime/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read on the event loop: the only safe way out of a
// signal handler.
int g_pipe[2] = {-1, -1};

void onSignal(int number)
{
    // write() may change errno, and the interrupted code may be about to read its own.
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    Q_ASSERT(g_pipe[0] < 0);
    // Non-blocking on both ends: a full buffer cannot hang the handler, and the read loop stops
    // once it is empty. On failure no handler is installed and the signals keep their current
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets restartable system calls that were interrupted continue instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // Handlers go before the descriptors are closed, so a late signal cannot write to a closed or
    // reused one.
    for (int number : kSignals)
        std::signal(number, SIG_DFL);
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::readPending()
{
    char byte = 0;
    // One activation can stand for several signals, so everything waiting is drained, one byte for
    // each.
    while (::read(g_pipe[1], &byte, 1) == 1) {
        ++m_count;
        Q_EMIT received(int(byte));
    }
}
