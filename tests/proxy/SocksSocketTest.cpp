// SocksSocket against a scripted SOCKS5 server (every failure reply) and
// against a real one (ss-local + ss-server) for the data path.
#include "Fixtures.h"

#include "proxy/server/SocksSocket.h"
#include "support/Peer.h"
#include "support/Sockets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Tests the client side of a SOCKS5 connect: SocksSocket::connect() either yields a connected
// socket or fails with a SocketError whose text tells why. The first tests play the proxy with
// fixed replies or an early hang-up and look at the error or at the bytes sent. The later ones use
// the connected socket, first for its errors after destroy(), then for a large transfer with
// pausing, flushing and closing. Handshakes are awaited in place, so a test reads from top to
// bottom in the order things happen.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Turns the outcome of a connect into text to compare: the error's message, or an empty string on
// success. Exceptions other than SocketError pass through and fail the test. The port is a qint64
// so that 65536 arrives as it is; in 16 bits it would wrap to 0 and look valid.
QString connectError(test::ScriptedSocks &peer, const QString &host = QStringLiteral("example.com"), qint64 port = 80)
{
    try {
        auto socket = test::await(SocksSocket::connect(QHostAddress::LocalHost, peer.port(), host, port));
        return {};
    } catch (const SocketError &e) {
        return e.message();
    }
}

TEST(SocksSocket, FailureReplies)
{
    QByteArray ipv6Reply = bytes({5, 0, 0, 4});
    ipv6Reply.append(QByteArray(18, '\x01'));
    QByteArray replyAndData = test::ipv4Reply();
    // The first data of the target glued to a good reply. The reply is no longer exactly 10 bytes,
    // so the connect fails rather than losing or misplacing those bytes.
    replyAndData.append("HTTP/1.1 200 OK\r\n");
    // Where the method reply is the broken part, the connect reply is a good one, and the other
    // way round, so the expected message can come from one step alone.
    const struct {
        QByteArray method;
        QByteArray reply;
        const char *error;
    } cases[] = {
        {bytes({5, 0, 0}), test::ipv4Reply(), "Invalid protocol"},
        {bytes({4, 0}), test::ipv4Reply(), "Invalid protocol version"},
        {bytes({5, 0xff}), test::ipv4Reply(), "No auth methods acceptable"},
        {bytes({5, 0}), test::ipv4Reply(5), "Connect failed. reply = 5"},
        {bytes({5, 0}), ipv6Reply, "Unsupported protocol"},
        {bytes({5, 0}), replyAndData, "Unsupported protocol"},
        {bytes({5, 0}), bytes({5, 0, 0, 3, 0, 0, 0, 0, 0, 0}), "Unsupported address type. type = 3"},
        {bytes({5, 0}), bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0}), "Invalid protocol version"},
    };
    for (const auto &c : cases) {
        // A fresh server for each row keeps one failed handshake from leaving anything behind for
        // the next.
        test::ScriptedSocks peer;
        peer.methodReply = c.method;
        peer.connectReply = c.reply;
        EXPECT_EQ(connectError(peer), QLatin1String(c.error)) << c.method.toHex().constData() << " "
                                                              << c.reply.toHex().constData();
    }
}

TEST(SocksSocket, HandshakeBytesAndIpTargetsSentAsNames)
{
    test::ScriptedSocks peer;
    auto socket = test::await(SocksSocket::connect(QHostAddress::LocalHost, peer.port(), QStringLiteral("10.1.2.3"), 8443));
    EXPECT_EQ(socket->state(), SocksSocket::State::connected);
    // Fatal, because the lines below index the first connection.
    ASSERT_EQ(peer.connections.size(), 1);
    EXPECT_EQ(peer.connections[0]->greeting, bytes({5, 1, 0}));
    // The address is sent as an 8-character name with type 3, leaving the proxy to interpret it.
    // Port 8443 is 0x20, 0xfb (32 * 256 + 251).
    EXPECT_EQ(peer.connections[0]->request, bytes({5, 1, 0, 3, 8, '1', '0', '.', '1', '.', '2', '.', '3', 0x20, 0xfb}));
}

TEST(SocksSocket, RefusesUnexpressibleTargetsBeforeSendingAnything)
{
    test::ScriptedSocks peer;
    EXPECT_FALSE(connectError(peer, QString(256, QLatin1Char('a'))).isEmpty());
    EXPECT_FALSE(connectError(peer, QStringLiteral("example.com"), 65536).isEmpty());
    // Gives a connection that was started by mistake the chance to be accepted and recorded;
    // without it the list could be empty merely because no event had been handled yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(peer.connections.isEmpty());
}

TEST(SocksSocket, ProxyHangingUpDuringHandshakeFails)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // The TCP connection succeeds and is closed before any method reply, so connect() has to treat
    // the end of the stream as a failure instead of waiting for bytes that will not come.
    QObject::connect(&server, &QTcpServer::newConnection, [&] { server.nextPendingConnection()->close(); });
    EXPECT_THROW(test::await(SocksSocket::connect(QHostAddress::LocalHost, server.serverPort(),
                                                  QStringLiteral("example.com"), 80)),
                 SocketError);
    // Nobody listening at all.
    const quint16 closed = test::freePort();
    EXPECT_THROW(test::await(SocksSocket::connect(QHostAddress::LocalHost, closed, QStringLiteral("example.com"), 80)),
                 SocketError);
}

TEST(SocksSocket, ClosedSocketErrors)
{
    test::ScriptedSocks peer;
    auto socket = test::await(SocksSocket::connect(QHostAddress::LocalHost, peer.port(), QStringLiteral("a.io"), 1));
    // This is the loopback address of the connection to the proxy, not the requested name "a.io".
    EXPECT_EQ(socket->address(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_NO_THROW(socket->setOption(QAbstractSocket::LowDelayOption, 1));
    try {
        // Adding an error is refused even while the socket is open, so this has to run before
        // destroy() to show that the message does not depend on the closed state.
        socket->addError(QStringLiteral("x"));
        FAIL();
    } catch (const SocketError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot send errors on sockets"));
    }
    socket->destroy();
    // Wrapped as functions so that both calls go through the same check. ADD_FAILURE does not
    // leave the loop, so the second call is still tried when the first one fails to throw.
    for (const auto &call : std::initializer_list<std::function<void()>>{
             [&] { socket->address(); }, [&] { socket->setOption(QAbstractSocket::KeepAliveOption, 1); }}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const SocketError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Socket has been closed"));
        }
    }
}

// Data both ways, read pausing, and a large send to a peer that reads late:
// nothing dropped, nothing reordered, and the sender sees the queue to wait on.
TEST(SocksSocket, StreamsThroughARealProxy)
{
    const quint16 serverPort = test::freePort();
    const quint16 localPort = test::freePort();
    // The data runs from the socket through ss-local and ss-server to the echo and back. Both
    // programs need the same server port, key and cipher to understand each other.
    test::Peer server(QStringLiteral("ss-server"), {"-s", "127.0.0.1", "-p", QString::number(serverPort), "-k", "pass",
                                                     "-m", "aes-256-cfb"});
    test::Peer local(QStringLiteral("ss-local"), {"-s", "127.0.0.1", "-p", QString::number(serverPort), "-l",
                                                   QString::number(localPort), "-k", "pass", "-m", "aes-256-cfb"});
    // The processes start on their own time, and a connect made before both ports are open would
    // fail for that reason alone.
    ASSERT_TRUE(server.waitForPort(serverPort));
    ASSERT_TRUE(local.waitForPort(localPort));
    test::Echo echo;

    auto socket = test::await(
        SocksSocket::connect(QHostAddress::LocalHost, localPort, QStringLiteral("127.0.0.1"), echo.port()));
    QByteArray received;
    bool ended = false;
    // The bytes are copied into the array during the callback. The end callback only sets a flag,
    // which is checked after the close at the bottom.
    socket->listen([&](const char *data, qsizetype size) { received.append(data, size); },
                   [](const QString &) {}, [&] { ended = true; });

    // More than the kernel buffers of both ends can take at once: the rest
    // waits in the socket's queue, which the sender can see.
    const QByteArray payload = test::LoopbackHttp::pattern(32 * 1024 * 1024);
    // Paused before the first byte is sent, so no part of the echo can be delivered ahead of the
    // checks below.
    socket->pause(); // the echo waits in the kernel meanwhile
    socket->add(payload);
    EXPECT_GT(socket->bytesToWrite(), 0);
    // The echo reaches the kernel; a paused socket leaves it there, also
    // through another turn of the event loop.
    const int descriptor = test::descriptorTo(localPort);
    ASSERT_GE(descriptor, 0);
    // The second condition ends the wait early if a paused socket delivers data after all; the
    // check below then fails at once instead of after 30 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return test::unreadBytes(descriptor) > 0 || !received.isEmpty(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty());
    EXPECT_GT(test::unreadBytes(descriptor), 0);
    socket->resume();
    ASSERT_TRUE(test::waitUntil([&] { return received.size() >= payload.size(); }, 30000)) << received.size();
    EXPECT_TRUE(received == payload);
    // The whole echo has come back, so everything was sent and the flush has nothing left to wait
    // for; it must still complete.
    test::await(socket->flush());

    socket->close();
    // Closing is finished when done() completes. The end callback must have run as well, and from
    // then on the socket answers like a destroyed one: address() throws.
    test::await(socket->done());
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_THROW(socket->address(), SocketError);
}

} // namespace
