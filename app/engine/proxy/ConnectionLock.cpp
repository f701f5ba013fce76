/*
 * Holds an exclusive flock on a file for as long as m_fd stays open; closing the descriptor drops
 * the lock and leaves the file in place.
 */
#include "proxy/ConnectionLock.h"

#include "util/Paths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int openLock()
{
    // Close-on-exec keeps started programs from inheriting the descriptor, which would hold the
    // lock after we end.
    return ::open(QFile::encodeName(ConnectionLock::path()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool lockNow(int fd)
{
    int result;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

} // namespace

QString ConnectionLock::path()
{
    return Paths::runtimeDir() + QStringLiteral("/connection.lock");
}

ConnectionLock::~ConnectionLock()
{
    release();
}

bool ConnectionLock::acquire()
{
    if (m_fd >= 0)
        return true;
    const int fd = openLock();
    if (fd < 0)
        return false;
    if (!lockNow(fd)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void ConnectionLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ConnectionLock::heldElsewhere()
{
    const int fd = openLock();
    if (fd < 0)
        return false;
    // A lock gained by this probe goes again with the close.
    const bool free = lockNow(fd);
    ::close(fd);
    return !free;
}
