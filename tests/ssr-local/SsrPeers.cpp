/*
 * Starts the programs the relay tests need and gives the tests plain blocking sockets to talk to
 * them. The start functions launch a peer and wait for its port before handing it over, so a
 * client can connect next. RawClient and RawListener own their descriptors and put a ten-second
 * limit on receiving, so a silent peer fails a test instead of hanging it. The address builders
 * produce the SOCKS5 type, address and port bytes that socksConnect places behind the request
 * header.
 */
#include "SsrPeers.h"

#include "PseudoRandom.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ssrtest {

QString trSsLocal()
{
    return qEnvironmentVariable("TR_SS_LOCAL");
}

std::unique_ptr<test::Peer> startTarget(quint16 port)
{
    auto peer = std::make_unique<test::Peer>(qEnvironmentVariable("SSR_HTTP_TARGET"),
                                             QStringList{QString::number(port), "127.0.0.1", "::1"});
    peer->waitForPort(port);
    return peer;
}

// Takes the same password and method as the relay under test; a mismatch is how the wrong-password
// test provokes its failure.
std::unique_ptr<test::Peer> startSsServer(quint16 port, const QString &password, const QString &method)
{
    auto peer = std::make_unique<test::Peer>(
        "ss-server", QStringList{"-s", "127.0.0.1", "-p", QString::number(port), "-k", password, "-m", method});
    peer->waitForPort(port);
    return peer;
}

std::unique_ptr<test::Peer> startTrSsLocal(quint16 serverPort, const QString &password, const QString &method,
                                           quint16 localPort, const QString &serverHost)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    // The password travels in the environment while -k stays empty, which makes the relay fall
    // back to the variable. The rest of the system environment is kept.
    environment.insert("TR_SS_PASSWORD", password);
    auto peer = std::make_unique<test::Peer>(
        trSsLocal(),
        QStringList{"-s", serverHost, "-p", QString::number(serverPort), "-k", "", "-m", method, "-O", "origin",
                    "-G", "", "-o", "plain", "-g", "", "-b", "127.0.0.1", "-l", QString::number(localPort)},
        environment);
    peer->waitForPort(localPort);
    return peer;
}

RunResult run(const QString &program, const QStringList &arguments, int timeoutMs, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Puts standard error into the same output, so tests can search one text for messages from
    // either stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    RunResult result;
    // Also false when the program could not be started. In both cases exitCode and crashed keep
    // the defaults of RunResult.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to end, so that its last output can be read and it is not
        // destroyed while running.
        process.waitForFinished();
        result.output = process.readAll();
        return result;
    }
    result.output = process.readAll();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    return result;
}

bool fileHoldsBody(const QString &path, std::uint64_t length, std::uint64_t seed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || static_cast<std::uint64_t>(file.size()) != length)
        return false;
    // Compares in pieces of at most 1 MiB, so a large file is never held in memory whole. A body
    // of 2.5 MiB takes at least three reads.
    std::vector<std::uint8_t> expected(1 << 20);
    for (std::uint64_t at = 0; at < length;) {
        const QByteArray part = file.read(static_cast<qint64>(expected.size()));
        // Without this, a failed read would leave the position unchanged and loop forever.
        if (part.isEmpty())
            return false;
        pseudo::fill(seed, at, expected.data(), static_cast<std::size_t>(part.size()));
        if (std::memcmp(part.constData(), expected.data(), static_cast<std::size_t>(part.size())) != 0)
            return false;
        at += static_cast<std::uint64_t>(part.size());
    }
    return true;
}

RawClient::RawClient(quint16 port, bool ipv6)
{
    m_fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    timeval timeout{10, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int result;
    if (ipv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        result = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    if (result != 0) {
        ::close(m_fd);
        // Marks the client as unconnected and keeps the destructor from closing the descriptor
        // again.
        m_fd = -1;
    }
}

// Takes ownership of fd, which the returned client closes.
std::unique_ptr<RawClient> RawClient::adopt(int fd)
{
    std::unique_ptr<RawClient> client(new RawClient);
    client->m_fd = fd;
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return client;
}

RawListener::RawListener()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system choose a free one, which getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    // On a listening socket this limit applies to accept, which then gives up with an error.
    timeval timeout{10, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

RawListener::~RawListener()
{
    ::close(m_fd);
}

std::unique_ptr<RawClient> RawListener::accept()
{
    const int fd = ::accept(m_fd, nullptr, nullptr);
    return fd < 0 ? nullptr : RawClient::adopt(fd);
}

RawClient::~RawClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawClient::send(const Bytes &bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

Bytes RawClient::receiveSome(std::size_t n)
{
    Bytes bytes(n);
    const ssize_t got = ::recv(m_fd, bytes.data(), n, 0);
    // End of stream, timeout and error all come back as an empty result.
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

Bytes RawClient::receive(std::size_t n)
{
    Bytes bytes;
    while (bytes.size() < n) {
        // Asks for no more than is still missing, so later bytes stay in the socket. The result is
        // shorter than n if the stream ends first.
        Bytes part = receiveSome(n - bytes.size());
        if (part.empty())
            break;
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// Appends to out and returns true only for an orderly end. On a timeout or reset the bytes read so
// far remain in out, and errno tells callers which it was.
bool RawClient::receiveToEnd(Bytes &out)
{
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        out.insert(out.end(), buffer, buffer + n);
    }
}

// Ends the sending direction alone; answers can still be received.
void RawClient::shutdownSending()
{
    ::shutdown(m_fd, SHUT_WR);
}

void RawClient::limitReceiveBuffer(int bytes)
{
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

Bytes socksConnect(RawClient &client, const Bytes &address)
{
    if (!client.send(Bytes{5, 1, 0}) || client.receive(2) != Bytes{5, 0})
        return {};
    // The bytes start as zero, so the reserved third byte needs no assignment.
    Bytes request(3 + address.size());
    request[0] = 5;
    request[1] = 1;
    std::copy(address.begin(), address.end(), request.begin() + 3);
    if (!client.send(request))
        return {};
    // Asks for more than the ten-byte reply, so any extra bytes arriving with it show up in the
    // caller's comparison.
    return client.receiveSome(64);
}

Bytes ipv4Address(quint16 port)
{
    return {1, 127, 0, 0, 1, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)};
}

Bytes ipv6LoopbackAddress(quint16 port)
{
    // One type byte, 16 address bytes and two port bytes. Index 16 is the last address byte, which
    // makes the address ::1.
    Bytes address(19, 0);
    address[0] = 4;
    address[16] = 1;
    address[17] = static_cast<std::uint8_t>(port >> 8);
    address[18] = static_cast<std::uint8_t>(port);
    return address;
}

// The length field is a single byte, so host must not exceed 255 bytes. "abc" with port 80 gives
// 3, 3, 'a', 'b', 'c', 0, 80.
Bytes domainAddress(const std::string &host, quint16 port)
{
    Bytes address(host.size() + 4);
    address[0] = 3;
    address[1] = static_cast<std::uint8_t>(host.size());
    std::copy(host.begin(), host.end(), address.begin() + 2);
    address[host.size() + 2] = static_cast<std::uint8_t>(port >> 8);
    address[host.size() + 3] = static_cast<std::uint8_t>(port);
    return address;
}

} // namespace ssrtest
