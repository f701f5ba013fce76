// Real clients through the listener: curl as SOCKS5, plain HTTP and CONNECT
// client, ss-local + ss-server as the upstream, a loopback HTTP server as the
// target. Every byte must arrive as sent.
#include "Fixtures.h"

#include "proxy/server/ProxyServer.h"
#include "support/Peer.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Builds a new chain for each test. Members are destroyed in reverse order, so the proxy goes
// before the two upstream processes and the origin goes last.
class Interop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const quint16 serverPort = test::freePort();
        const quint16 localPort = test::freePort();
        ssServer = std::make_unique<test::Peer>(
            QStringLiteral("ss-server"),
            QStringList{"-s", "127.0.0.1", "-p", QString::number(serverPort), "-k", "pass", "-m", "aes-256-cfb"});
        ssLocal = std::make_unique<test::Peer>(
            QStringLiteral("ss-local"), QStringList{"-s", "127.0.0.1", "-p", QString::number(serverPort), "-l",
                                                    QString::number(localPort), "-k", "pass", "-m", "aes-256-cfb"});
        // Both processes must accept connections before curl runs. A failed ASSERT leaves SetUp,
        // and the test body is then skipped.
        ASSERT_TRUE(ssServer->waitForPort(serverPort));
        ASSERT_TRUE(ssLocal->waitForPort(localPort));
        proxy = std::make_unique<ProxyServer>(0, QHostAddress(QHostAddress::LocalHost), localPort);
        test::await(proxy->start());
    }

    QString url(qint64 size) const
    {
        return QStringLiteral("http://127.0.0.1:%1/bytes/%2").arg(http.port()).arg(size);
    }

    QStringList proxyArgs(const QString &kind) const
    {
        const QString address = QStringLiteral("127.0.0.1:%1").arg(proxy->port());
        if (kind == QLatin1String("socks5h"))
            return {"--proxy", "socks5h://" + address};
        // With -p curl opens a CONNECT tunnel even for an http URL; without it, curl sends the
        // proxy a plain request that carries the full URL.
        if (kind == QLatin1String("connect"))
            return {"-p", "-x", "http://" + address};
        return {"-x", "http://" + address};
    }

    // Starts curl; the event loop keeps serving while it runs.
    std::unique_ptr<QProcess> curl(const QStringList &args)
    {
        auto process = std::make_unique<QProcess>();
        // curl's own limit of 60 seconds runs out before the 90 seconds that finish() waits, so a
        // stalled transfer ends with an exit code and a message to report.
        process->start(QStringLiteral("curl"), QStringList{"-sS", "--max-time", "60"} + args);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    QByteArray finish(QProcess &process)
    {
        // Polls instead of blocking in waitForFinished(), because the origin answers from this
        // thread's event loop.
        EXPECT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 90000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        return process.readAllStandardOutput();
    }

    test::LoopbackHttp http;
    std::unique_ptr<test::Peer> ssServer;
    std::unique_ptr<test::Peer> ssLocal;
    std::unique_ptr<ProxyServer> proxy;
};

TEST_F(Interop, CurlGetsTheExactBytesEachWay)
{
    for (const char *kind : {"socks5h", "http", "connect"}) {
        // From an empty body up to 16 MiB and 7 bytes, 16777223 in all, so the largest does not
        // end on a round buffer boundary.
        for (qint64 size : {qint64(0), qint64(1), qint64(70000), qint64(16 * 1024 * 1024 + 7)}) {
            auto process = curl(proxyArgs(QLatin1String(kind)) + QStringList{url(size)});
            const QByteArray body = finish(*process);
            EXPECT_EQ(body.size(), size) << kind;
            EXPECT_TRUE(body == test::LoopbackHttp::pattern(size)) << kind << " " << size;
        }
    }
}

TEST_F(Interop, PlainHttpReachesTheOriginInOriginForm)
{
    // The query has to survive the trip. The origin cannot read "5?b=1" as a count and sends an
    // empty body, so only the request head is checked here.
    auto process = curl(proxyArgs(QStringLiteral("http")) + QStringList{url(5) + QStringLiteral("?b=1")});
    finish(*process);
    ASSERT_FALSE(http.heads.isEmpty());
    const QByteArray head = http.heads.last();
    EXPECT_TRUE(head.startsWith("GET /bytes/5?b=1 HTTP/1.1\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nConnection: close\r\n")) << head.constData();
    EXPECT_FALSE(head.toLower().contains("proxy-connection")) << head.constData();
}

TEST_F(Interop, ManyClientsAtOnceDoNotMix)
{
    std::vector<std::pair<std::unique_ptr<QProcess>, qint64>> running;
    const char *kinds[] = {"socks5h", "http", "connect"};
    for (int i = 0; i < 24; ++i) {
        // Each transfer has its own length, from 100000 to 282137 bytes, so a body that reaches
        // the wrong client fails the comparison.
        const qint64 size = 100000 + i * 7919;
        running.emplace_back(curl(proxyArgs(QLatin1String(kinds[i % 3])) + QStringList{url(size)}), size);
    }
    // All 24 are started before the first wait, and waiting for one serves the others too.
    for (auto &[process, size] : running) {
        const QByteArray body = finish(*process);
        EXPECT_TRUE(body == test::LoopbackHttp::pattern(size)) << size;
    }
}

} // namespace
