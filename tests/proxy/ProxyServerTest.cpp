// The mixed listener against a scripted SOCKS5 upstream: protocol choice,
// CONNECT and HTTP conversions, the pending queue, closing and back-pressure.
#include "Fixtures.h"

#include "proxy/server/ProxyServer.h"
#include "support/Sockets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

// Drives a real ProxyServer over loopback, with a plain QTcpSocket as the client on one side and a
// scripted SOCKS5 server on the other. A test sends chunks through send(), which keeps them as
// separate reads, then fetches the upstream's side with upstreamConnection() and compares the
// bytes that came out at each end. Client, listener and upstream live in one process, so the
// helpers can also look at the listener's own descriptors and kernel queues. That lets a test show
// that something was not sent, without relying on a fixed delay.
class ProxyServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The real
        // number is known only after start() has completed, hence the wait before it is checked.
        server = std::make_unique<ProxyServer>(0, QHostAddress(QHostAddress::LocalHost), upstream.port());
        test::await(server->start());
        ASSERT_NE(server->port(), 0);
    }

    std::unique_ptr<QTcpSocket> client()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server->port());
        // This is a non-fatal check because the function returns a value, which gtest's ASSERT
        // macros do not allow. The kernel completes the connection on its own, so success here
        // does not yet mean that the listener has accepted the client.
        EXPECT_TRUE(socket->waitForConnected(3000));
        return socket;
    }

    // Sends one chunk and waits until the listener has read it, so that it
    // is read on its own.
    void send(QTcpSocket &socket, const QByteArray &bytes)
    {
        socket.write(bytes);
        // Without this wait two writes could reach the listener as one read, and the tests about
        // split heads and split greetings would no longer test a split.
        EXPECT_TRUE(test::waitUntilReadByOtherEnd(socket)) << bytes.toHex().constData();
    }

    // Bytes on their way to the test's client: sent by the listener, not yet
    // read by the client.
    static qint64 inFlightTo(QTcpSocket &socket)
    {
        // Bytes can sit in three places: the client's Qt buffer, the client's kernel receive
        // queue, and the send queue of the listener's end. A negative descriptor means that the
        // listener's end was not found, and it then counts as 0.
        const int sender = test::otherEnd(socket);
        return socket.bytesAvailable() + test::unreadBytes(socket.socketDescriptor()) + (sender < 0 ? 0 : test::unsentBytes(sender));
    }

    bool waitClosed(QTcpSocket &socket)
    {
        return test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }

    std::shared_ptr<test::ScriptedSocks::Connection> upstreamConnection()
    {
        // Waiting for this stage lets callers read the recorded request straight away. The look-up
        // is for the first entry in the list, so a test that opens a second tunnel must clear the
        // list before calling this again.
        EXPECT_TRUE(test::waitUntil([&] { return !upstream.connections.isEmpty() && upstream.connections[0]->stage == 2; }));
        return upstream.connections.value(0);
    }

    // Declared before the server so that it is destroyed after it: the listener never outlives the
    // upstream it connects to.
    test::ScriptedSocks upstream;
    std::unique_ptr<ProxyServer> server;
};

TEST_F(ProxyServerTest, ListensOnLoopbackAndStops)
{
    // The port is already held by the fixture's server, so start() must fail, and the failure has
    // to reach the caller through the awaited result. After stop() the port reads 0, which is how
    // a stopped server can be told from a running one.
    ProxyServer taken(server->port(), QHostAddress(QHostAddress::LocalHost), upstream.port());
    EXPECT_THROW(test::await(taken.start()), std::runtime_error);
    server->stop();
    EXPECT_EQ(server->port(), 0);
}

TEST_F(ProxyServerTest, DropsWhatItDoesNotRecognise)
{
    // The binary chunks are given with their length because a literal containing \x00 would
    // otherwise be cut short at that byte.
    const QByteArray firstChunks[] = {
        QByteArray("\x05", 1),         // a greeting split over two reads
        QByteArray("\x05\x01\x02", 3), // user name and password only
        QByteArray("BREW /pot HTTP/1.1\r\n\r\n"),
        QByteArray("\x16\x03\x01\x00\x05hello", 10),
    };
    for (const QByteArray &chunk : firstChunks) {
        auto socket = client();
        send(*socket, chunk);
        EXPECT_TRUE(waitClosed(*socket)) << chunk.toHex().constData();
        EXPECT_TRUE(socket->readAll().isEmpty());
    }
    // An HTTP request whose target cannot be used is dropped as well, unanswered.
    for (const char *request : {"GET /relative HTTP/1.1\r\n\r\n", "CONNECT [::1]:443 HTTP/1.1\r\n\r\n"}) {
        auto socket = client();
        send(*socket, request);
        EXPECT_TRUE(waitClosed(*socket)) << request;
        EXPECT_TRUE(socket->readAll().isEmpty());
    }
    // Checked after all clients are gone: the decision to drop them is made before the upstream is
    // dialled, for bad targets as well as for unknown protocols.
    EXPECT_TRUE(upstream.connections.isEmpty());
}

TEST_F(ProxyServerTest, EndlessRequestHeadIsCutOff)
{
    auto socket = client();
    // The request line alone is enough to start the upstream connection, so the listener is
    // collecting the rest of the head while the tunnel is already being set up.
    send(*socket, "CONNECT example.com:443 HTTP/1.1\r\n");
    auto up = upstreamConnection();
    const QByteArray line = "X-Filler: " + QByteArray(1000, 'x') + "\r\n";
    // Each line is 10 + 1000 + 2 = 1012 bytes, so the loop can offer 404,800 bytes of header
    // without ever sending the blank line. The listener has to give up before it has stored all of
    // that.
    for (int i = 0; i < 400 && socket->state() == QAbstractSocket::ConnectedState; ++i)
        socket->write(line);
    EXPECT_TRUE(waitClosed(*socket));
    EXPECT_TRUE(socket->readAll().isEmpty());
    // The upstream was connected but must not see any of an unfinished head.
    EXPECT_TRUE(up->received.isEmpty());
}

TEST_F(ProxyServerTest, Socks5PassesThroughUnchanged)
{
    auto socket = client();
    // The client speaks SOCKS5 itself here, so its handshake is with the upstream and the listener
    // relays the bytes. Two methods are offered, 0 and 2, and the answer picks 0.
    send(*socket, QByteArray("\x05\x02\x00\x02", 4));
    ASSERT_TRUE(test::waitUntil([&] { return socket->bytesAvailable() >= 2; }));
    EXPECT_EQ(socket->readAll(), QByteArray("\x05\x00", 2));
    // The literal is split after \x04 because the "a" of the name is a hex digit and would be read
    // as part of the escape. Its size is 5 + 4 + 2 = 11, ending in port 80 (0x0050).
    send(*socket, QByteArray("\x05\x01\x00\x03\x04" "a.io" "\x00\x50", 11));
    ASSERT_TRUE(test::waitUntil([&] { return socket->bytesAvailable() >= 10; }));
    EXPECT_EQ(socket->readAll(), test::ipv4Reply());
    auto up = upstreamConnection();
    EXPECT_EQ(up->greeting, QByteArray("\x05\x02\x00", 3)); // the scripted server reads three bytes
    send(*socket, "ping");
    up->socket->write("pong");
    ASSERT_TRUE(test::waitUntil([&] { return up->received.endsWith("ping") && socket->bytesAvailable() >= 4; }));
    EXPECT_EQ(socket->readAll(), QByteArray("pong"));
}

TEST_F(ProxyServerTest, ConnectAnswersOnlyOnceTheHeadIsComplete)
{
    auto socket = client();
    // The head stops short of its blank line, yet the target is known from the first line, so the
    // upstream handshake can run to its end.
    send(*socket, "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n");
    auto up = upstreamConnection();
    EXPECT_EQ(up->request, QByteArray("\x05\x01\x00\x03\x0b" "example.com" "\x01\xbb", 18));
    // Once the listener has read the upstream's reply, an answer would
    // already be on its way.
    ASSERT_TRUE(test::waitUntilReadByOtherEnd(*up->socket));
    EXPECT_EQ(inFlightTo(*socket), 0);

    // One chunk ends the head and carries the first tunnel data. The leading line end belongs to
    // the head and is consumed; the 8 bytes after it must reach the upstream, as a client may
    // start its TLS hello without waiting for the answer.
    send(*socket, "\r\n\x16\x03\x01hello");
    ASSERT_TRUE(test::waitUntil([&] { return up->received.size() >= 8; }));
    // This also empties the client's buffer, so the next read contains tunnel data alone.
    EXPECT_EQ(socket->readAll(), QByteArray("HTTP/1.1 200 Connection Established\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(up->received, QByteArray("\x16\x03\x01hello"));

    up->socket->write("\x16\x03\x03world");
    ASSERT_TRUE(test::waitUntil([&] { return socket->bytesAvailable() >= 8; }));
    EXPECT_EQ(socket->readAll(), QByteArray("\x16\x03\x03world"));
}

TEST_F(ProxyServerTest, HttpRequestHeadIsRewritten)
{
    auto socket = client();
    send(*socket, "GET http://example.com/a?b=1 HTTP/1.1\r\nHost: example.com\r\n"
                  "Proxy-Connection: keep-alive\r\nAccept: */*\r\n\r\n");
    auto up = upstreamConnection();
    // The URL names no port, so the request carries 80 (0x0050). The size is 5 + 11 + 2 = 18.
    EXPECT_EQ(up->request, QByteArray("\x05\x01\x00\x03\x0b" "example.com" "\x00\x50", 18));
    ASSERT_TRUE(test::waitUntil([&] { return up->received.endsWith("\r\n\r\n"); }));
    EXPECT_EQ(up->received, QByteArray("GET /a?b=1 HTTP/1.1\r\nHost: example.com\r\n"
                                       "Connection: close\r\nAccept: */*\r\n\r\n"));

    // The server answers and closes first: the client gets everything, then the end.
    up->socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    up->socket->disconnectFromHost();
    ASSERT_TRUE(waitClosed(*socket));
    EXPECT_EQ(socket->readAll(), QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
}

TEST_F(ProxyServerTest, BytesSentDuringTheHandshakeFollowInOrder)
{
    // The upstream takes the request but keeps its reply back until release(), which holds the
    // listener in the handshake while more chunks arrive.
    upstream.holdReply = true;
    auto socket = client();
    // The cuts fall inside the head and inside the body, so the pending data has to be joined for
    // the rewrite and then sent in order: head first, then "abc", then "def".
    send(*socket, "POST http://example.com/up HTTP/1.1\r\nHost: example.com\r\n");
    auto up = upstreamConnection();
    send(*socket, "Content-Length: 6\r\n\r\n");
    send(*socket, "abc");
    send(*socket, "def");
    // Anything sent this early would reach the upstream in the middle of the SOCKS handshake.
    EXPECT_TRUE(up->received.isEmpty());
    upstream.release();
    ASSERT_TRUE(test::waitUntil([&] { return up->received.endsWith("def"); }));
    EXPECT_EQ(up->received, QByteArray("POST /up HTTP/1.1\r\nHost: example.com\r\nContent-Length: 6\r\n"
                                       "Connection: close\r\n\r\nabcdef"));
}

TEST_F(ProxyServerTest, ClientEndingItsSideClosesTheUpstream)
{
    auto socket = client();
    send(*socket, "CONNECT example.com:443 HTTP/1.1\r\n\r\n");
    auto up = upstreamConnection();
    // The answer shows that the tunnel is open, so the shutdown below meets a running relay and
    // not a handshake. It acts on the descriptor and closes the sending side only; the client can
    // still receive and so notice the listener's close.
    ASSERT_TRUE(test::waitUntil([&] { return socket->bytesAvailable() > 0; }));
    socket->readAll();
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    EXPECT_TRUE(test::waitUntil([&] { return up->ended; }));
    // The upstream's end completes the close of both sides.
    EXPECT_TRUE(waitClosed(*socket));
}

TEST_F(ProxyServerTest, SlowClientStopsReadingTheUpstream)
{
    auto socket = client();
    socket->setReadBufferSize(64 * 1024); // the test client reads only when asked
    send(*socket, "CONNECT example.com:443 HTTP/1.1\r\n\r\n");
    auto up = upstreamConnection();
    ASSERT_TRUE(test::waitUntil([&] { return socket->bytesAvailable() > 0; }));
    socket->readAll();

    const QByteArray payload = test::LoopbackHttp::pattern(64 * 1024 * 1024);
    up->socket->write(payload);
    // The listener stops reading the upstream: its receive window closes.
    ASSERT_TRUE(test::waitUntil([&] {
        // The first condition shows that sending has begun, the second that the receiver accepts
        // no more. A window of zero is what the sender sees when the listener leaves its socket
        // unread.
        return up->socket->bytesToWrite() < payload.size() && test::peerWindow(up->socket->socketDescriptor()) == 0;
    }, 30000));
    // Kernel buffers hold a few MiB; the listener holds a bounded queue; the
    // rest must still wait at the sender.
    EXPECT_GT(up->socket->bytesToWrite(), 16 * 1024 * 1024);

    QByteArray received;
    // Reading at the client has to set the whole chain moving again; if the listener did not
    // resume, this would run into the time limit.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            received += socket->readAll();
            return received.size() >= payload.size();
        },
        60000));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 64 MiB arrays.
    EXPECT_TRUE(received == payload);
}

// A browser may reuse a proxy connection for a request to another host; it
// must not reach the first request's server.
TEST_F(ProxyServerTest, PlainHttpConnectionServesOneRequestOnly)
{
    auto socket = client();
    const QByteArray first = "POST http://a.example/form HTTP/1.1\r\nHost: a.example\r\nContent-Length: 4\r\n\r\nbody";
    // The second request shares a chunk with the first, so only the Content-Length of 4 tells the
    // listener where "body" ends and foreign data starts. The third, sent below, arrives in a
    // chunk of its own.
    send(*socket, first + "GET http://b.example/secret HTTP/1.1\r\nHost: b.example\r\n\r\n");
    auto up = upstreamConnection();
    EXPECT_EQ(up->request, QByteArray("\x05\x01\x00\x03\x09" "a.example" "\x00\x50", 16));
    send(*socket, "GET http://c.example/ HTTP/1.1\r\nHost: c.example\r\n\r\n");
    // Everything the listener sent upstream has been read there.
    const int toUpstream = test::descriptorTo(upstream.port());
    ASSERT_GE(toUpstream, 0);
    // All three queues between the listener and the test must be empty: its send queue, the
    // upstream's kernel queue and the upstream's Qt buffer. Comparing earlier could pass while
    // surplus bytes were still on the way.
    ASSERT_TRUE(test::waitUntil([&] {
        return test::unsentBytes(toUpstream) == 0 && test::unreadBytes(up->socket->socketDescriptor()) == 0 &&
            up->socket->bytesAvailable() == 0;
    }));
    EXPECT_EQ(up->received, QByteArray("POST /form HTTP/1.1\r\nHost: a.example\r\nContent-Length: 4\r\n"
                                       "Connection: close\r\n\r\nbody"));

    up->socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    up->socket->disconnectFromHost();
    ASSERT_TRUE(waitClosed(*socket));
    EXPECT_EQ(socket->readAll(), QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    // The later requests are not served over a new connection either; the client has to reconnect
    // for them.
    EXPECT_EQ(upstream.connections.size(), 1);
}

TEST_F(ProxyServerTest, AmbiguousRequestBodyIsRefused)
{
    auto socket = client();
    // The two headers disagree about the same bytes: "0\r\n\r\n" is 5 bytes and a complete chunked
    // body, but by length it would end after 4 and leave one over. The client is closed without an
    // answer.
    send(*socket, "POST http://a.example/ HTTP/1.1\r\nHost: a.example\r\nContent-Length: 4\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
    EXPECT_TRUE(waitClosed(*socket));
    EXPECT_TRUE(socket->readAll().isEmpty());
}

TEST_F(ProxyServerTest, SilentAndIdleClientsAreDropped)
{
    ProxyServer::Limits limits;
    limits.handshakeTimeoutMs = 200;
    // Set before the client connects, so that the short limit applies to it from the start.
    server->setLimits(limits);
    // Connected, never says what it wants.
    auto silent = client();
    EXPECT_TRUE(waitClosed(*silent));
    // Asked for a tunnel that the upstream never grants.
    upstream.holdReply = true;
    auto stuck = client();
    send(*stuck, "CONNECT example.com:443 HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(waitClosed(*stuck));
    upstream.release();
    upstream.holdReply = false;
    // The stuck client's entry would otherwise stay first in the list, and upstreamConnection()
    // would return it in place of the idle tunnel's.
    upstream.connections.clear();

    // A tunnel where nothing moves either way.
    limits.handshakeTimeoutMs = 60000;
    limits.idleTimeoutMs = 200;
    server->setLimits(limits);
    auto idle = client();
    send(*idle, "CONNECT example.com:443 HTTP/1.1\r\n\r\n");
    auto up = upstreamConnection();
    ASSERT_TRUE(test::waitUntil([&] { return idle->bytesAvailable() > 0; }));
    idle->readAll();
    EXPECT_TRUE(waitClosed(*idle));
    // An idle tunnel must be closed on both sides, and the count below must return to 0, or
    // dropped clients would keep using up the cap.
    EXPECT_TRUE(test::waitUntil([&] { return up->socket->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(test::waitUntil([&] { return server->clientCount() == 0; }));
}

TEST_F(ProxyServerTest, TheCapRefusesTheNextClient)
{
    ProxyServer::Limits limits;
    limits.maxClients = 1;
    server->setLimits(limits);
    auto first = client();
    // A connected client may still be waiting to be accepted. Without this wait the second client
    // could be the one that takes the slot.
    ASSERT_TRUE(test::waitUntil([&] { return server->clientCount() == 1; }));
    // The connect itself succeeds, since the kernel completes it; the refusal shows as a close
    // right after.
    auto refused = client();
    EXPECT_TRUE(waitClosed(*refused));
    EXPECT_EQ(first->state(), QAbstractSocket::ConnectedState);
    // The refusal must not harm the client that holds the slot, so it is put to use once more
    // before it leaves.
    send(*first, "CONNECT example.com:443 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return first->bytesAvailable() > 0; }));
    first->abort();
    // The slot is free only when the listener has noticed the abort; connecting sooner could be
    // refused.
    ASSERT_TRUE(test::waitUntil([&] { return server->clientCount() == 0; }));
    auto next = client();
    send(*next, "CONNECT example.com:443 HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(test::waitUntil([&] { return next->bytesAvailable() > 0; }));
}

} // namespace
