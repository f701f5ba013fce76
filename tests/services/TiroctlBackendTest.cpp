// tiroctl against the development services, as a user runs it on a new
// machine: it registers an anonymous account, refreshes the plans, connects
// to the node the backend recommends, carries traffic and disconnects when
// interrupted.
#include "support/DevStack.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <memory>
#include <optional>

namespace {

// What a finished program left behind. An exitCode of -1 stands for a run that did not exit
// normally.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and returns its exit code and both output streams, waiting up to 90
// seconds. It suits commands that end by themselves; a connection that has to stay up is started
// by hand in the test.
Outcome run(const QString &program, const QStringList &args, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 90000);
    Outcome r;
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is reported as -1
    // and cannot pass for 0 or 1.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

// gsettings prints a string with its quotes and a newline. Only the newline is trimmed, which is
// why callers compare with "'manual'" and "'none'", inner quotes included.
QString desktopMode()
{
    return QString::fromUtf8(run(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")}).out)
        .trimmed();
}

// Starts the development services once and shares them between the tests of the suite. The tests
// also share the environment, so an account that one tiroctl run registers is found by the next.
class Backend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Checked before anything starts, because connecting changes the desktop's proxy mode and
        // must do so in a settings file, not on the real desktop.
        ASSERT_EQ(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        stack = std::make_unique<test::DevStack>();
        ASSERT_TRUE(stack->start(QStringLiteral("devstack"))) << stack->output().toStdString();
        // The resource folder as the host would ship it.
        resources = test::makeClientResources(QStringLiteral("resources"), QStringLiteral("trb"));
        ASSERT_TRUE(resources);
        client = resources->clientPath();
    }

    // Stops the stack when the suite ends instead of leaving it to the destruction of statics
    // after main().
    static void TearDownTestSuite() { stack.reset(); }

    static QProcessEnvironment environment()
    {
        // Starts from the stack's environment, so that tiroctl talks to these services, and adds
        // the folder made for this suite.
        auto env = stack->environment();
        env.insert(QStringLiteral("TIRO_RESOURCE_DIR"), resources->dir);
        return env;
    }

    static Outcome tiroctl(const QStringList &args)
    {
        return run(qEnvironmentVariable("TIROCTL"), args, environment());
    }

    // Static because gtest builds a new fixture object for each test, while these are set once by
    // SetUpTestSuite().
    static inline std::unique_ptr<test::DevStack> stack;
    static inline std::optional<test::ClientResources> resources;
    static inline QString client;
};

} // namespace

TEST_F(Backend, ConnectsToTheRecommendedNodeAndDisconnectsWhenInterrupted)
{
    // A small web server in the test process is the target of the traffic, so the check needs no
    // outside network.
    QTcpServer website;
    ASSERT_TRUE(website.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&website, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = website.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
            socket->disconnectFromHost();
        });
    });

    // Started directly and not through run(), which would return only after the process ended.
    // Here it has to stay connected while traffic passes, and then be interrupted.
    QProcess connect;
    connect.setProcessEnvironment(environment());
    connect.start(qEnvironmentVariable("TIROCTL"), {QStringLiteral("connect"), QStringLiteral("--mode"), QStringLiteral("all"),
                                                    QStringLiteral("--client"), client});
    QByteArray out;
    QByteArray err;
    // Output arrives in pieces and each read takes it out of the process, so it is added up. The
    // wait also ends when the process exits, which shows a failed connect at once and not after 60
    // seconds; the next assertion tells the two cases apart.
    ASSERT_TRUE(test::waitUntil([&] {
        out += connect.readAllStandardOutput();
        err += connect.readAllStandardError();
        return out.contains("connected:") || connect.state() == QProcess::NotRunning;
    }, 60000));
    ASSERT_TRUE(out.contains("connected:")) << err.toStdString();
    // A new machine: an anonymous account, and the node the backend recommends.
    EXPECT_TRUE(err.contains("registered as user")) << err.toStdString();
    EXPECT_TRUE(err.contains("node ")) << err.toStdString();
    // The service reports its state a turn of the loop after the engine, on
    // the other stream: it may follow the "connected:" line.
    EXPECT_TRUE(test::waitUntil([&] {
        err += connect.readAllStandardError();
        return err.contains("state: connected");
    }, 5000)) << err.toStdString();
    EXPECT_EQ(desktopMode(), QStringLiteral("'manual'"));

    const QByteArray listener = out.mid(out.indexOf("127.0.0.1:") + 10).split(',').first();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("15"), QStringLiteral("-x"),
                                        QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(listener),
                                        QStringLiteral("http://127.0.0.1:%1/").arg(website.serverPort())});
    // The website above answers from this process, so its signals have to be handled while curl
    // runs. A blocking wait on curl would hold up the very reply it waits for.
    ASSERT_TRUE(test::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(curl.readAllStandardOutput(), QByteArray("hello")) << curl.readAllStandardError().toStdString();

    ::kill(pid_t(connect.processId()), SIGINT);
    ASSERT_TRUE(test::waitUntil([&] { return connect.state() == QProcess::NotRunning; }, 15000));
    err += connect.readAllStandardError();
    // An interrupt is a normal way to end the command: it exits by itself with 0 instead of being
    // killed by the signal.
    EXPECT_EQ(connect.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("state: disconnected")) << err.toStdString();
    // The mode was 'manual' while connected, so 'none' shows that disconnecting took the desktop
    // setting back.
    EXPECT_EQ(desktopMode(), QStringLiteral("'none'"));

    // The account is kept; a trial user's node choice is not, so the next run starts from the smart line.
    const Outcome nodes = tiroctl({QStringLiteral("nodes")});
    ASSERT_EQ(nodes.exitCode, 0) << nodes.err.toStdString();
    // The second run finds the account the first one made, so it does not register again.
    EXPECT_FALSE(nodes.err.contains("registered as user"));
    EXPECT_TRUE(nodes.out.startsWith(QStringLiteral("current: 0 智能線路\n").toUtf8())) << nodes.out.toStdString();
    // Node 6 has no latency endpoint; the others answer.
    EXPECT_TRUE(nodes.out.contains(" ms\n")) << nodes.out.toStdString();
    // A node without a measured latency gets a dash where the others show their milliseconds.
    EXPECT_TRUE(nodes.out.contains("type 0  -\n")) << nodes.out.toStdString();
}

TEST_F(Backend, AnUnknownNodeIsRefusedBeforeAnythingStarts)
{
    const Outcome refused = tiroctl({QStringLiteral("connect"), QStringLiteral("--node"), QStringLiteral("999"), QStringLiteral("--client"), client});
    // Exactly 1 is expected: the command refused and exited by itself, whereas a crash would have
    // given -1.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("no node 999")) << refused.err.toStdString();
    EXPECT_EQ(desktopMode(), QStringLiteral("'none'"));
}

TEST_F(Backend, ConnectFailuresAreToldOnTheTerminal)
{
    const Outcome failed = tiroctl({QStringLiteral("connect"), QStringLiteral("--uri"), QStringLiteral("ssr://not-a-profile"),
                                    QStringLiteral("--client"), client});
    EXPECT_EQ(failed.exitCode, 1);
    // This search finds the text anywhere, also inside a longer log line. The count below compares
    // whole lines, so a log line with something before the text is not counted and exactly one
    // bare message has to remain.
    EXPECT_TRUE(failed.err.contains(QStringLiteral("連線斷開:1030").toUtf8())) << failed.err.toStdString();
    // Told once as a message (the engine's log line aside).
    EXPECT_EQ(failed.err.split('\n').count(QStringLiteral("連線斷開:1030").toUtf8()), 1) << failed.err.toStdString();
}
