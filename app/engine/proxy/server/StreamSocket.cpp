#include "proxy/server/StreamSocket.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One read per call fills at most this much; a read event reads a few times
// at most so that one busy connection cannot starve the others.
constexpr qsizetype kReadChunk = 64 * 1024;
constexpr int kReadsPerEvent = 4;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags >= 0 && !(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void setNoDelay(int fd)
{
    // Proxied protocols are often request/response (TLS handshakes): do not
    // hold small writes back.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

StreamSocket::StreamSocket() = default;

StreamSocket::StreamSocket(qintptr descriptor, QObject *parent)
    : QObject(parent)
{
    setNonBlocking(int(descriptor));
    setNoDelay(int(descriptor));
    setDescriptor(int(descriptor));
}

StreamSocket::~StreamSocket()
{
    destroy();
}

void StreamSocket::setDescriptor(int fd)
{
    m_fd = fd;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &StreamSocket::onReadable);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &StreamSocket::onWritable);
}

std::unique_ptr<StreamSocket> StreamSocket::connectTo(const QHostAddress &address, quint16 port,
                                                      std::function<void(const QString &)> onConnected)
{
    std::unique_ptr<StreamSocket> socket(new StreamSocket());
    socket->m_onConnected = std::move(onConnected);

    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }

    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    StreamSocket *raw = socket.get();
    if (fd < 0) {
        const QString error = errnoText(errno);
        QTimer::singleShot(0, raw, [raw, error] {
            if (auto done = std::exchange(raw->m_onConnected, nullptr))
                done(error);
        });
        return socket;
    }
    setNoDelay(fd);
    socket->setDescriptor(fd);
    socket->m_connecting = true;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&storage), length);
    } while (result < 0 && errno == EINTR);
    if (result == 0 || errno == EINPROGRESS) {
        // Completion (or failure) shows as writability; report it from there,
        // never from inside this call.
        socket->m_writeNotifier->setEnabled(true);
    } else {
        const QString error = errnoText(errno);
        socket->m_connecting = false;
        QTimer::singleShot(0, raw, [raw, error] {
            if (auto done = std::exchange(raw->m_onConnected, nullptr))
                done(error);
        });
    }
    return socket;
}

void StreamSocket::finishConnect()
{
    m_connecting = false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        error = errno;
    if (!m_out.isEmpty() || m_closeRequested)
        m_writeNotifier->setEnabled(true);
    else
        m_writeNotifier->setEnabled(false);
    if (error == 0)
        updateReadNotifier();
    if (auto done = std::exchange(m_onConnected, nullptr))
        done(error == 0 ? QString() : errnoText(error));
}

void StreamSocket::listen(DataHandler onData, ErrorHandler onError, DoneHandler onDone, bool cancelOnError)
{
    m_onData = std::move(onData);
    m_onError = std::move(onError);
    m_onDone = std::move(onDone);
    m_cancelOnError = cancelOnError;
    m_listening = true;
    updateReadNotifier();
}

void StreamSocket::pause()
{
    m_paused = true;
    updateReadNotifier();
}

void StreamSocket::resume()
{
    m_paused = false;
    updateReadNotifier();
}

void StreamSocket::updateReadNotifier()
{
    if (m_fd < 0 || m_connecting)
        return;
    m_readNotifier->setEnabled(m_listening && !m_paused && !m_incomingEnded);
}

void StreamSocket::cancel()
{
    m_listening = false;
    m_onData = nullptr;
    m_onError = nullptr;
    m_onDone = nullptr;
    if (m_fd >= 0 && !m_incomingEnded) {
        m_incomingEnded = true;
        ::shutdown(m_fd, SHUT_RD);
    }
    updateReadNotifier();
}

void StreamSocket::onReadable()
{
    static char buffer[kReadChunk];
    for (int i = 0; i < kReadsPerEvent; ++i) {
        if (m_fd < 0 || !m_listening || m_paused || m_incomingEnded)
            return;
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            if (m_onData)
                m_onData(buffer, n);
            if (n < qsizetype(sizeof buffer))
                return; // the kernel had no more
            continue;
        }
        if (n == 0) {
            endIncoming();
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        reportError(errnoText(errno));
        return;
    }
}

void StreamSocket::endIncoming()
{
    if (m_incomingEnded)
        return;
    m_incomingEnded = true;
    updateReadNotifier();
    if (m_onDone)
        m_onDone();
}

void StreamSocket::reportError(const QString &error)
{
    if (m_errorReported)
        return;
    // A failed connection has nothing more to read; a level-triggered notifier
    // would otherwise report the same error again and again.
    m_errorReported = true;
    m_incomingEnded = true;
    updateReadNotifier();
    const auto onError = m_onError;
    if (m_cancelOnError) {
        m_onData = nullptr;
        m_onError = nullptr;
        m_onDone = nullptr;
    }
    if (onError)
        onError(error);
}

qsizetype StreamSocket::sendNow(const char *data, qsizetype size)
{
    qsizetype written = 0;
    while (written < size) {
        const ssize_t n = ::send(m_fd, data + written, size_t(size - written), MSG_NOSIGNAL);
        if (n >= 0) {
            written += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        writeFailed(errno);
        return -1;
    }
    return written;
}

void StreamSocket::add(const char *data, qsizetype size)
{
    if (m_fd < 0 || m_writeFailed || m_writeShut || size <= 0)
        return;
    qsizetype written = 0;
    if (m_out.isEmpty() && !m_connecting) {
        written = sendNow(data, size);
        if (written < 0 || written == size)
            return;
    }
    m_out.append(data + written, size - written);
    if (!m_connecting)
        m_writeNotifier->setEnabled(true);
}

void StreamSocket::onWritable()
{
    if (m_fd < 0)
        return;
    if (m_connecting) {
        finishConnect();
        return;
    }
    const qsizetype written = sendNow(m_out.constData() + m_outOffset, bytesToWrite());
    if (written < 0)
        return;
    m_outOffset += written;
    if (bytesToWrite() == 0) {
        m_out.clear(); // releases the memory: idle connections hold none
        m_outOffset = 0;
        m_writeNotifier->setEnabled(false);
        if (m_closeRequested && !m_writeShut) {
            m_writeShut = true;
            ::shutdown(m_fd, SHUT_WR);
        }
    } else if (m_outOffset > m_out.size() / 2) {
        m_out.remove(0, m_outOffset);
        m_outOffset = 0;
    }
    if (bytesToWrite() <= kLowMark && m_onDrained)
        m_onDrained();
}

void StreamSocket::writeFailed(int error)
{
    m_writeFailed = true;
    m_out.clear();
    m_outOffset = 0;
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    // Reported from the event loop: the writer may be in the middle of its own
    // callback and must not see the socket torn down under it.
    const QString text = errnoText(error);
    QTimer::singleShot(0, this, [this, text] {
        if (m_fd >= 0)
            reportError(text);
    });
}

void StreamSocket::close()
{
    if (m_fd < 0 || m_closeRequested)
        return;
    m_closeRequested = true;
    if (bytesToWrite() == 0 && !m_connecting && !m_writeShut) {
        m_writeShut = true;
        ::shutdown(m_fd, SHUT_WR);
    }
}

void StreamSocket::destroy()
{
    if (m_fd < 0)
        return;
    // Notifiers may be the ones whose event is being handled right now.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_readNotifier->deleteLater();
    m_writeNotifier->deleteLater();
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    m_incomingEnded = true;
    m_connecting = false;
    m_out.clear();
    m_outOffset = 0;
}

QHostAddress StreamSocket::localAddress() const
{
    if (m_fd < 0)
        throw SocketError(QStringLiteral("Socket has been closed"));
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&storage), &length) < 0)
        throw SocketError(errnoText(errno));
    return QHostAddress(reinterpret_cast<const sockaddr *>(&storage));
}

void StreamSocket::setOption(QAbstractSocket::SocketOption option, const QVariant &value)
{
    if (m_fd < 0)
        throw SocketError(QStringLiteral("Socket has been closed"));
    int level = SOL_SOCKET;
    int name = 0;
    switch (option) {
    case QAbstractSocket::LowDelayOption:
        level = IPPROTO_TCP;
        name = TCP_NODELAY;
        break;
    case QAbstractSocket::KeepAliveOption:
        name = SO_KEEPALIVE;
        break;
    case QAbstractSocket::SendBufferSizeSocketOption:
        name = SO_SNDBUF;
        break;
    case QAbstractSocket::ReceiveBufferSizeSocketOption:
        name = SO_RCVBUF;
        break;
    default:
        throw SocketError(QStringLiteral("Unsupported socket option"));
    }
    const int v = value.toInt();
    if (::setsockopt(m_fd, level, name, &v, sizeof v) < 0)
        throw SocketError(errnoText(errno));
}
