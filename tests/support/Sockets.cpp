/*
 * Finds both ends of a loopback connection among this process's own descriptors and asks the
 * kernel how many bytes are still on the way between them. The lookup matches port numbers only,
 * which is enough for connections that stay on this machine. waitUntilReadByOtherEnd() combines
 * the queries, following the data from Qt's buffer through the kernel to the reader.
 */
#include "support/Sockets.h"

#include "support/TestSupport.h"

#include <QAbstractSocket>

#include <cerrno>
#include <dirent.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace test {

namespace {

int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

// The descriptor of this process whose local and peer ports are these
// (localPort -1: any).
int descriptorWithPorts(int localPort, int peerPort)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    const int own = ::dirfd(dir);
    int found = -1;
    while (const dirent *entry = ::readdir(dir)) {
        bool ok = false;
        const int fd = QByteArray(entry->d_name).toInt(&ok);
        // Skips "." and "..", which are not numbers, and the descriptor opened for this listing.
        if (!ok || fd == own)
            continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        // Fails for descriptors that are not sockets and for listening sockets, which have no
        // peer.
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0
            || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0)
            continue;
        if ((localPort < 0 || portOf(local) == localPort) && portOf(peer) == peerPort) {
            found = fd;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Whether the connection has ended as the socket's own descriptor sees it
// (an end of stream or an error), or data arrived, which means it was accepted.
bool acceptedOrEnded(qintptr descriptor)
{
    char byte = 0;
    // MSG_PEEK leaves the byte for the real reader. A result of 0 is the end of the stream; only
    // "nothing to read yet" means the connection is still open and silent.
    const ssize_t peeked = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return !(peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

} // namespace

int otherEnd(const QAbstractSocket &socket)
{
    if (socket.state() != QAbstractSocket::ConnectedState)
        return -1;
    // The ports are swapped for the other end: if this socket goes from 40000 to 8080, its
    // counterpart has local port 8080 and peer port 40000.
    return descriptorWithPorts(socket.peerPort(), socket.localPort());
}

int descriptorTo(quint16 peerPort)
{
    return descriptorWithPorts(-1, peerPort);
}

int unsentBytes(qintptr descriptor)
{
    int bytes = 0;
    return ::ioctl(int(descriptor), SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

int unreadBytes(qintptr descriptor)
{
    int bytes = 0;
    return ::ioctl(int(descriptor), FIONREAD, &bytes) == 0 ? bytes : -1;
}

quint32 peerWindow(qintptr descriptor)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    // A failed query also gives 0, so it looks the same as a closed window.
    if (::getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return 0;
    return info.tcpi_snd_wnd;
}

bool waitUntilReadByOtherEnd(QAbstractSocket &socket, int timeoutMs)
{
    return waitUntil([&] {
        if (socket.state() != QAbstractSocket::ConnectedState)
            return true;
        // The stages are checked in the order the bytes pass them, so that bytes moving on between
        // two checks are still seen at the later one.
        if (socket.bytesToWrite() > 0) {
            socket.flush();
            return false;
        }
        const qintptr own = socket.socketDescriptor();
        if (unsentBytes(own) != 0)
            return false;
        const int other = otherEnd(socket);
        // No descriptor means either not accepted yet, so keep waiting, or already closed, so
        // nothing more will be read.
        if (other < 0)
            return acceptedOrEnded(own);
        return unreadBytes(other) == 0;
    }, timeoutMs);
}

} // namespace test
