// Every cipher against Debian's ss-server: curl -> tr-ss-local -> ss-server
// -> the loopback HTTP target, and the bytes must arrive exactly.

#include "PseudoRandom.h"
#include "SsrPeers.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ssrtest;

namespace {

// Runs real processes end to end and compares what curl receives, or what the target says it
// received, with data computed from a length and a seed. One HTTP target serves the whole suite,
// while each test gets its own server, local proxy, ports and directory. SetUp starts the server
// before the local proxy and gives both the same secret and cipher. The tests then send requests
// through the curl helper, and TearDown checks that both processes outlived them.
class InteropTest : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite()
    {
        targetPort = test::freePort();
        // The static raw pointer takes ownership from the smart pointer, so TearDownTestSuite has
        // to delete it. Starting the target once for all ciphers works because it knows nothing
        // about the encryption in front of it.
        target = startTarget(targetPort).release();
    }
    static void TearDownTestSuite()
    {
        delete target;
        target = nullptr;
    }

    void SetUp() override
    {
        // The target is shared, so this stops a test at once if the target never started or died
        // during an earlier one.
        ASSERT_TRUE(target && target->running());
        const QString method = QString::fromStdString(GetParam());
        serverPort = test::freePort();
        server = startSsServer(serverPort, "interop secret", method);
        ASSERT_TRUE(server->running()) << server->output().constData();
        localPort = test::freePort();
        local = startTrSsLocal(serverPort, "interop secret", method, localPort);
        ASSERT_TRUE(local->running()) << local->output().constData();
        dir = test::freshDir(QString::fromStdString(GetParam()));
    }

    void TearDown() override
    {
        // Neither side may have died along the way.
        EXPECT_TRUE(local->running()) << local->output().constData();
        EXPECT_TRUE(server->running()) << server->output().constData();
    }

    QString url(const QString &path) const
    {
        return QString("http://127.0.0.1:%1%2").arg(targetPort).arg(path);
    }

    RunResult curl(QStringList arguments) const
    {
        arguments.prepend(QString("127.0.0.1:%1").arg(localPort));
        arguments.prepend("--socks5-hostname");
        arguments.prepend("-sS");
        return run("curl", arguments);
    }

    static inline test::Peer *target = nullptr;
    static inline quint16 targetPort = 0;
    quint16 serverPort = 0, localPort = 0;
    std::unique_ptr<test::Peer> server, local;
    QString dir;
};

} // namespace

TEST_P(InteropTest, DownloadsExactBodies)
{
    // The seed also names the file and differs for every size, so the bytes of one request can't
    // pass for those of another.
    struct Body {
        std::uint64_t length;
        std::uint64_t seed;
    };
    // Empty, one byte, sizes around the IV and buffer edges, and 100 MB.
    for (const Body body : {Body{0, 1}, Body{1, 2}, Body{15, 3}, Body{32769, 4}, Body{1000003, 5},
                            Body{100'000'000, 6}}) {
        const QString file = dir + QString("/body-%1").arg(body.seed);
        const RunResult result = curl({url(QString("/bytes/%1?seed=%2").arg(body.length).arg(body.seed)), "-o", file});
        ASSERT_EQ(result.exitCode, 0) << result.output.constData();
        EXPECT_TRUE(fileHoldsBody(file, body.length, body.seed)) << "length " << body.length;
        // Removed straight away because the largest body takes 100 MB and the test repeats for
        // every cipher.
        QFile::remove(file);
    }
}

TEST_P(InteropTest, UploadsExactBodies)
{
    const QString file = dir + "/upload";
    std::vector<std::uint8_t> data(3'000'017);
    pseudo::fill(77, 0, data.data(), data.size());
    const QByteArray bytes(reinterpret_cast<const char *>(data.data()), static_cast<qsizetype>(data.size()));
    {
        // The inner scope closes the file, which flushes Qt's write buffer before curl opens it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // --data-binary makes the request a POST and sends the file byte for byte, where plain --data
    // would strip line breaks. The empty "Expect:" header stops curl from asking for a 100
    // Continue and waiting for the reply before it sends a large body.
    const RunResult result = curl({url("/upload"), "--data-binary", "@" + file, "-H", "Content-Type: application/octet-stream",
                                "-H", "Expect:"});
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    // Same layout as the target's answer: the decimal byte count, a space and the SHA-256 in
    // lower-case hex. A lost byte changes the count, and an altered one changes the hash.
    const QByteArray expected =
        QByteArray::number(bytes.size()) + " " + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(result.output, expected);
}

TEST_P(InteropTest, ManyConcurrentConnections)
{
    constexpr int kCount = 40;
    // The limit equals the number of URLs, so one curl process can have all 40 transfers open at
    // once through the same local proxy.
    QStringList arguments{"--parallel", "--parallel-max", QString::number(kCount)};
    // Each URL is paired with the -o that follows it. Lengths run from 100000 to 138883 and seeds
    // from 1000 to 1039, no two alike, so data that strayed into another connection's stream would
    // fail the check on its file.
    for (int i = 0; i < kCount; ++i)
        arguments << url(QString("/bytes/%1?seed=%2").arg(100000 + i * 997).arg(1000 + i)) << "-o"
                  << dir + QString("/parallel-%1").arg(i);
    const RunResult result = curl(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    for (int i = 0; i < kCount; ++i)
        EXPECT_TRUE(fileHoldsBody(dir + QString("/parallel-%1").arg(i), 100000 + i * 997, 1000 + i)) << i;
}

INSTANTIATE_TEST_SUITE_P(AllMethods, InteropTest,
                         ::testing::Values("rc4-md5", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb", "aes-128-ctr",
                                           "aes-192-ctr", "aes-256-ctr", "camellia-128-cfb", "camellia-192-cfb",
                                           "camellia-256-cfb", "bf-cfb", "salsa20", "chacha20", "chacha20-ietf"),
                         [](const auto &info) {
                             // Only the test name gets underscores, as GoogleTest doesn't allow
                             // hyphens there. GetParam still returns the hyphenated cipher name
                             // that SetUp passes to both processes.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
