#pragma once

// Real peers for the tr-ss-local tests: the loopback HTTP target, Debian's
// ss-server and tr-ss-local itself, plus a plain blocking TCP client for
// speaking raw SOCKS5.

#include "support/Peer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ssrtest {

using Bytes = std::vector<std::uint8_t>;

QString trSsLocal();

// The HTTP target on 127.0.0.1 and ::1 (see HttpTarget.cpp).
std::unique_ptr<test::Peer> startTarget(quint16 port);
std::unique_ptr<test::Peer> startSsServer(quint16 port, const QString &password, const QString &method);
// Starts tr-ss-local the way the application does: the full argument list
// with an empty "-k" and the password in TR_SS_PASSWORD.
std::unique_ptr<test::Peer> startTrSsLocal(quint16 serverPort, const QString &password, const QString &method,
                                           quint16 localPort, const QString &serverHost = "127.0.0.1");

struct RunResult {
    int exitCode = -1;
    bool crashed = false;
    QByteArray output; // standard output and error
};
RunResult run(const QString &program, const QStringList &arguments, int timeoutMs = 120000,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Whether the file holds exactly the pseudo-random body (length, seed).
bool fileHoldsBody(const QString &path, std::uint64_t length, std::uint64_t seed);

// A blocking loopback TCP connection with a receive timeout.
class RawClient {
public:
    explicit RawClient(quint16 port, bool ipv6 = false);
    // Adopts a connected socket.
    static std::unique_ptr<RawClient> adopt(int fd);
    ~RawClient();
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;
    bool connected() const { return m_fd >= 0; }
    bool send(const Bytes &bytes);
    bool send(const std::string &text) { return send(Bytes(text.begin(), text.end())); }
    // One read of at most n bytes; empty at end of stream, timeout or error.
    Bytes receiveSome(std::size_t n);
    // Reads exactly n bytes (fewer when the stream ends first).
    Bytes receive(std::size_t n);
    // Reads until the peer closes; false on timeout or error.
    bool receiveToEnd(Bytes &out);
    void shutdownSending();
    // A small receive buffer makes most writes of the peer fall short.
    void limitReceiveBuffer(int bytes);

private:
    RawClient() = default;
    int m_fd = -1;
};

// A plain loopback listener, for watching what tr-ss-local sends to a server.
class RawListener {
public:
    RawListener();
    ~RawListener();
    RawListener(const RawListener &) = delete;
    RawListener &operator=(const RawListener &) = delete;
    quint16 port() const { return m_port; }
    // Waits up to ten seconds for one connection.
    std::unique_ptr<RawClient> accept();

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// SOCKS5 greeting and CONNECT; returns the reply bytes of the CONNECT as one read.
Bytes socksConnect(RawClient &client, const Bytes &address);
Bytes ipv4Address(quint16 port);
Bytes ipv6LoopbackAddress(quint16 port);
Bytes domainAddress(const std::string &host, quint16 port);

} // namespace ssrtest
