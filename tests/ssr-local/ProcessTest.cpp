// tr-ss-local as a process: start-up refusals, bad SOCKS5 clients, address
// types, half-close, a wrong password and the termination signal.

#include "CipherMethod.h"
#include "CipherStream.h"
#include "PseudoRandom.h"
#include "SsrPeers.h"
#include "support/TestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace ssrtest;

namespace {

constexpr const char *kMethod = "chacha20-ietf";
constexpr const char *kPassword = "process secret";

QStringList arguments(const QString &method, const QString &protocol, const QString &obfs, quint16 localPort)
{
    return {"-s", "127.0.0.1", "-p", "8388", "-k", "pw", "-m", method, "-O", protocol,
            "-G", "", "-o", obfs, "-g", "", "-b", "127.0.0.1", "-l", QString::number(localPort)};
}

Bytes httpGet(std::uint64_t length, std::uint64_t seed)
{
    const std::string request = "GET /bytes/" + std::to_string(length) + "?seed=" + std::to_string(seed) +
                                " HTTP/1.1\r\nHost: target\r\n\r\n";
    return Bytes(request.begin(), request.end());
}

// The body of an HTTP response, when it is exactly the pseudo-random one.
bool responseHoldsBody(const Bytes &response, std::uint64_t length, std::uint64_t seed)
{
    const std::string text(response.begin(), response.end());
    const auto headEnd = text.find("\r\n\r\n");
    if (text.rfind("HTTP/1.1 200", 0) != 0 || headEnd == std::string::npos || response.size() != headEnd + 4 + length)
        return false;
    Bytes expected(length);
    pseudo::fill(seed, 0, expected.data(), expected.size());
    return std::equal(expected.begin(), expected.end(), response.begin() + static_cast<std::ptrdiff_t>(headEnd + 4));
}

const Bytes kSuccess{5, 0, 0, 1, 0, 0, 0, 0, 0, 0};

class RunningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        targetPort = test::freePort();
        target = startTarget(targetPort);
        serverPort = test::freePort();
        server = startSsServer(serverPort, kPassword, kMethod);
        localPort = test::freePort();
        local = startTrSsLocal(serverPort, kPassword, kMethod, localPort);
        ASSERT_TRUE(target->running() && server->running() && local->running()) << local->output().constData();
    }

    quint16 targetPort = 0, serverPort = 0, localPort = 0;
    std::unique_ptr<test::Peer> target, server, local;
};

} // namespace

TEST(ProcessTest, RefusesUnsupportedSettingsBeforeBinding)
{
    struct Case {
        QString method, protocol, obfs, message;
    };
    const std::vector<Case> cases = {
        {"aes-256-gcm", "origin", "plain", "unsupported method \"aes-256-gcm\""},
        {"", "origin", "plain", "unsupported method \"\""},
        {"aes-256-cfb", "auth_chain_a", "plain", "unsupported protocol \"auth_chain_a\""},
        {"aes-256-cfb", "origin", "tls1.2_ticket_auth", "unsupported obfs \"tls1.2_ticket_auth\""},
    };
    for (const auto &c : cases) {
        const quint16 port = test::freePort();
        const RunResult result = run(trSsLocal(), arguments(c.method, c.protocol, c.obfs, port), 10000);
        EXPECT_FALSE(result.crashed);
        EXPECT_NE(result.exitCode, 0) << c.message.toStdString();
        EXPECT_TRUE(result.output.contains(c.message.toUtf8())) << result.output.constData();
        EXPECT_FALSE(result.output.contains("listening")) << result.output.constData();
    }
}

TEST(ProcessTest, ExitsWhenThePortIsTaken)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    const RunResult result = run(trSsLocal(), arguments("aes-256-cfb", "origin", "plain", occupant.serverPort()), 10000);
    EXPECT_FALSE(result.crashed);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.output.contains("cannot listen")) << result.output.constData();
}

TEST(ProcessTest, HelpDocumentsThePasswordHandOver)
{
    const RunResult result = run(trSsLocal(), {"--help"}, 10000);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.output.contains("TR_SS_PASSWORD")) << result.output.constData();
}

TEST_F(RunningTest, RelaysEveryAddressTypeWithTheTenByteReply)
{
    const std::vector<std::pair<Bytes, bool>> targets = {
        {ipv4Address(targetPort), false},
        {ipv6LoopbackAddress(targetPort), false},
        {domainAddress("127.0.0.1", targetPort), false},
        {domainAddress("localhost", targetPort), false},
        {ipv4Address(targetPort), true}, // greeting, request and data in one write
    };
    std::uint64_t seed = 10;
    for (const auto &[address, pipelined] : targets) {
        RawClient client(localPort);
        ASSERT_TRUE(client.connected());
        Bytes response;
        if (pipelined) {
            // Greeting, request and the first data in one write.
            Bytes all{5, 1, 0, 5, 1, 0};
            all.insert(all.end(), address.begin(), address.end());
            const Bytes get = httpGet(70000, ++seed);
            all.insert(all.end(), get.begin(), get.end());
            ASSERT_TRUE(client.send(all));
            ASSERT_EQ(client.receive(12), (Bytes{5, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
        } else {
            // The reply must come alone, as the application's client reads it.
            ASSERT_EQ(socksConnect(client, address), kSuccess);
            ASSERT_TRUE(client.send(httpGet(70000, ++seed)));
        }
        ASSERT_TRUE(client.receiveToEnd(response));
        EXPECT_TRUE(responseHoldsBody(response, 70000, seed)) << "seed " << seed;
    }
}

TEST_F(RunningTest, BadSocksInputClosesOnlyThatConnection)
{
    // A good connection that stays open across all the bad ones.
    RawClient good(localPort);
    ASSERT_EQ(socksConnect(good, ipv4Address(targetPort)), kSuccess);

    struct Case {
        const char *name;
        Bytes input;
        Bytes reply; // what the client gets before the connection closes
    };
    const std::vector<Case> cases = {
        {"short greeting", {5}, {}},
        {"greeting cut in the methods", {5, 3, 0}, {}},
        {"not SOCKS5", {'G', 'E', 'T', ' ', '/', '\r', '\n', '\r', '\n'}, {}},
        {"SOCKS4", {4, 1, 0, 80, 127, 0, 0, 1, 0}, {}},
        {"no acceptable method", {5, 1, 2}, {5, 0xFF}},
        {"BIND", {5, 1, 0, 5, 2, 0, 1, 127, 0, 0, 1, 0, 80}, {5, 0, 5, 7, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"UDP ASSOCIATE", {5, 1, 0, 5, 3, 0, 1, 127, 0, 0, 1, 0, 80}, {5, 0, 5, 7, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"unknown address type", {5, 1, 0, 5, 1, 0, 9, 1, 2, 3}, {5, 0, 5, 8, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"request cut short", {5, 1, 0, 5, 1, 0, 3, 20, 'a', 'b'}, {5, 0}},
    };
    for (const auto &c : cases) {
        RawClient bad(localPort);
        ASSERT_TRUE(bad.connected()) << c.name;
        ASSERT_TRUE(bad.send(c.input)) << c.name;
        bad.shutdownSending();
        Bytes received;
        EXPECT_TRUE(bad.receiveToEnd(received)) << c.name << ": connection not closed";
        EXPECT_EQ(received, c.reply) << c.name;
    }
    // A client that sends garbage after a full greeting, without closing.
    {
        RawClient bad(localPort);
        ASSERT_TRUE(bad.send(Bytes{5, 1, 0, 7, 7, 7, 7}));
        Bytes received;
        EXPECT_TRUE(bad.receiveToEnd(received));
        EXPECT_EQ(received, (Bytes{5, 0}));
    }

    ASSERT_TRUE(good.send(httpGet(5000, 3)));
    Bytes response;
    ASSERT_TRUE(good.receiveToEnd(response));
    EXPECT_TRUE(responseHoldsBody(response, 5000, 3));
    EXPECT_TRUE(local->running());
}

TEST(StreamTest, ServerFirstAndHalfCloseBothWays)
{
    // ss-server closes both directions at the first end of stream, so the
    // server side here is a plain listener that speaks the stream cipher.
    const ssr::CipherMethod &method = *ssr::findCipherMethod(kMethod);
    ssr::prepareCipherMethod(method);
    const auto key = ssr::deriveKey(kPassword, method.keyLength);
    RawListener serverSide;
    const quint16 localPort = test::freePort();
    auto local = startTrSsLocal(serverSide.port(), kPassword, kMethod, localPort);

    RawClient client(localPort);
    const Bytes address = domainAddress("example.test", 80);
    ASSERT_EQ(socksConnect(client, address), kSuccess);
    auto server = serverSide.accept();
    ASSERT_TRUE(server);

    // The target address reaches the server even while the client is
    // silent (protocols where the server speaks first).
    ssr::Decryptor decryptor(method, key);
    Bytes head = server->receive(method.ivLength + address.size());
    const auto headPlain = decryptor.decrypt(head);
    EXPECT_EQ(Bytes(headPlain.begin(), headPlain.end()), address);

    // Client finishes sending: the server must see all of it, then the end.
    ASSERT_TRUE(client.send(std::string("request body")));
    client.shutdownSending();
    Bytes wire;
    ASSERT_TRUE(server->receiveToEnd(wire));
    const auto plain = decryptor.decrypt(wire);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "request body");

    // The other direction is still open: the answer reaches the client.
    ssr::Encryptor encryptor(method, key);
    Bytes answer(100000);
    pseudo::fill(9, 0, answer.data(), answer.size());
    Bytes answerWire(encryptor.iv().begin(), encryptor.iv().end());
    answerWire.insert(answerWire.end(), answer.begin(), answer.end());
    encryptor.encrypt({answerWire.data() + encryptor.iv().size(), answer.size()});
    ASSERT_TRUE(server->send(answerWire));
    server.reset();
    Bytes received;
    ASSERT_TRUE(client.receiveToEnd(received));
    EXPECT_EQ(received, answer);
    EXPECT_TRUE(local->running());
}

TEST_F(RunningTest, WrongPasswordFailsWithoutCrashing)
{
    const quint16 wrongPort = test::freePort();
    auto wrong = startTrSsLocal(serverPort, "not the password", kMethod, wrongPort);
    ASSERT_TRUE(wrong->running());
    // ss-server keeps a connection with a bad header open without answering,
    // so curl gives up after a few seconds.
    QStringList curl{"-sS", "--max-time", "3", "--parallel", "--socks5-hostname",
                     QString("127.0.0.1:%1").arg(wrongPort)};
    for (int i = 0; i < 4; ++i)
        curl << QString("http://127.0.0.1:%1/bytes/100?seed=1").arg(targetPort) << "-o" << "/dev/null";
    const RunResult result = run("curl", curl);
    EXPECT_NE(result.exitCode, 0) << result.output.constData();
    EXPECT_TRUE(wrong->running());
    EXPECT_TRUE(server->running());

    // The right password still works against the same server.
    RawClient client(localPort);
    ASSERT_EQ(socksConnect(client, ipv4Address(targetPort)), kSuccess);
    ASSERT_TRUE(client.send(httpGet(1000, 4)));
    Bytes response;
    ASSERT_TRUE(client.receiveToEnd(response));
    EXPECT_TRUE(responseHoldsBody(response, 1000, 4));
}

TEST_F(RunningTest, UnreachableServerClosesTheConnection)
{
    // The reply goes out before the server is reached; when the server
    // cannot be reached the connection simply closes, whether the server
    // is given by address or by name. A client already sending may see the
    // close as a reset.
    const quint16 closedPort = test::freePort();
    for (const QString host : {"127.0.0.1", "localhost"}) {
        const quint16 port = test::freePort();
        auto orphan = startTrSsLocal(closedPort, kPassword, kMethod, port, host);
        for (const bool silent : {true, false}) {
            RawClient client(port);
            EXPECT_EQ(socksConnect(client, ipv4Address(targetPort)), kSuccess) << host.toStdString();
            if (!silent)
                client.send(httpGet(100, 1));
            Bytes rest;
            const bool ended = client.receiveToEnd(rest);
            EXPECT_TRUE(ended || (!silent && errno == ECONNRESET)) << host.toStdString();
            EXPECT_TRUE(rest.empty());
        }
        EXPECT_TRUE(orphan->running());
    }
}

TEST_F(RunningTest, ReachesAServerGivenByName)
{
    // Where "localhost" also names ::1, nothing listens there and the next
    // address is tried. Clients that arrive together may share a lookup.
    const quint16 port = test::freePort();
    auto byName = startTrSsLocal(serverPort, kPassword, kMethod, port, "localhost");
    ASSERT_TRUE(byName->running()) << byName->output().constData();
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(clients.back()->send(Bytes{5, 1, 0}));
    }
    for (int i = 0; i < 6; ++i) {
        Bytes request{5, 1, 0};
        const Bytes address = ipv4Address(targetPort);
        request.insert(request.end(), address.begin(), address.end());
        ASSERT_EQ(clients[i]->receive(2), (Bytes{5, 0}));
        ASSERT_TRUE(clients[i]->send(request));
        ASSERT_EQ(clients[i]->receive(10), kSuccess);
        ASSERT_TRUE(clients[i]->send(httpGet(20000, 40 + i)));
    }
    for (int i = 0; i < 6; ++i) {
        Bytes response;
        ASSERT_TRUE(clients[i]->receiveToEnd(response));
        EXPECT_TRUE(responseHoldsBody(response, 20000, 40 + i)) << i;
    }
}

TEST_F(RunningTest, SlowReaderGetsEveryByte)
{
    // Most writes to this client fall short, so the relay waits for room
    // over and over, while the server keeps sending.
    RawClient client(localPort);
    client.limitReceiveBuffer(4096);
    ASSERT_EQ(socksConnect(client, ipv4Address(targetPort)), kSuccess);
    ASSERT_TRUE(client.send(httpGet(4'000'000, 21)));
    Bytes response;
    ASSERT_TRUE(client.receiveToEnd(response));
    EXPECT_TRUE(responseHoldsBody(response, 4'000'000, 21));
}

TEST_F(RunningTest, DiesOfTheTerminationSignal)
{
    ::kill(static_cast<pid_t>(local->process().processId()), SIGTERM);
    ASSERT_TRUE(local->process().waitForFinished(5000));
    EXPECT_EQ(local->process().exitStatus(), QProcess::CrashExit);
}
