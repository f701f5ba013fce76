// However "tiroctl connect" ends (SIGKILL, SIGTERM, SIGHUP, ^C; connected or
// still connecting), the desktop proxy settings are the user's own again
// within moments and no local client is left: real processes, tr-ss-local
// against ss-server, proxy_conf_helper and its watchdog on GSettings (keyfile
// backend in this test's private configuration folder).
#include "proxy/ConnectionLock.h"
#include "support/DevStack.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <csignal>
#include <memory>

namespace {

const QString kProxy = QStringLiteral("org.gnome.system.proxy");

// Returns the exit code, or -1 when the program did not start, ran longer than 20 seconds or was
// ended by a signal, so none of these can pass for success.
int run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return -1;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Every key of the desktop proxy settings.
QString all()
{
    QByteArray out;
    run(QStringLiteral("gsettings"), {QStringLiteral("list-recursively"), kProxy}, &out);
    return QString::fromUtf8(out);
}

// gsettings prints strings with their quotes, so the result reads 'manual' with the quotes
// included, and the expected values carry them too.
QString mode()
{
    QByteArray out;
    run(QStringLiteral("gsettings"), {QStringLiteral("get"), kProxy, QStringLiteral("mode")}, &out);
    return QString::fromUtf8(out).trimmed();
}

// Whether a process runs this program (whoever started it).
bool running(const QString &program)
{
    // The pattern is matched against whole command lines and tied to their beginning. Without the
    // "^" it would also find tiroctl, which carries the client's path as its --client argument.
    return run(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("^") + program}) == 0;
}

class Crash : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must hold before anything is reset or set below, or the test would overwrite the real
        // desktop settings of whoever runs it.
        ASSERT_EQ(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        resources = test::makeClientResources(QStringLiteral("resources"), QStringLiteral("trk"));
        ASSERT_TRUE(resources);
        // The user's own PAC file, which must come back exactly.
        ASSERT_EQ(run(QStringLiteral("gsettings"), {QStringLiteral("reset-recursively"), kProxy}), 0);
        ASSERT_EQ(run(QStringLiteral("gsettings"), {QStringLiteral("set"), kProxy, QStringLiteral("autoconfig-url"),
                                                    QStringLiteral("http://wpad.lan/wpad.dat")}),
                  0);
        ASSERT_EQ(run(QStringLiteral("gsettings"), {QStringLiteral("set"), kProxy, QStringLiteral("mode"), QStringLiteral("auto")}), 0);
        // The reference for every test here: the complete settings as text, so a single key left
        // changed makes the comparison fail.
        before = all();
    }

    void TearDown() override
    {
        // Only matters when a test stopped halfway; a normal end has already seen tiroctl exit.
        if (tiroctl && tiroctl->state() != QProcess::NotRunning) {
            tiroctl->kill();
            tiroctl->waitForFinished();
        }
    }

    // tiroctl connect with this client, until it says "connected:" (or, with
    // untilConnected off, until the client has been started).
    bool start(const QString &connectMode, const QString &client, bool untilConnected = true)
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TIRO_RESOURCE_DIR"), resources->dir);
        tiroctl = std::make_unique<QProcess>();
        tiroctl->setProcessEnvironment(environment);
        tiroctl->start(qEnvironmentVariable("TIROCTL"), {QStringLiteral("connect"), QStringLiteral("--uri"), uri, QStringLiteral("--mode"),
                                                          connectMode, QStringLiteral("--client"), client});
        QByteArray out;
        // The output is gathered over all polls, since "connected:" may be split between two
        // reads. An early exit of tiroctl also ends the wait, so a failure shows at once and not
        // after 20 seconds.
        const bool reached = test::waitUntil([&] {
            out += tiroctl->readAllStandardOutput();
            return (untilConnected ? out.contains("connected:") : running(client)) || tiroctl->state() == QProcess::NotRunning;
        }, 20000);
        if (!reached || tiroctl->state() == QProcess::NotRunning) {
            ADD_FAILURE() << "tiroctl did not get there: " << out.constData() << tiroctl->readAllStandardError().constData();
            return false;
        }
        return true;
    }

    std::optional<test::ClientResources> resources;
    QString uri;
    QString before;
    std::unique_ptr<QProcess> tiroctl;
};

} // namespace

TEST_F(Crash, EveryEndOfAConnectionPutsTheUsersSettingsBack)
{
    test::NodeServer node(QStringLiteral("pw-crash"));
    ASSERT_TRUE(node.waitUntilUp());
    uri = node.uri();
    struct Case {
        const char *name;
        int signal;
        const char *mode;
    };
    // SIGKILL leaves tiroctl no chance to act, so the settings must be put back from outside it.
    // The other signals can be handled, and there an orderly exit is expected as well.
    const Case cases[] = {
        {"SIGKILL, global", SIGKILL, "all"},
        {"SIGKILL, smart", SIGKILL, "smart"},
        {"SIGTERM, global", SIGTERM, "all"},
        {"SIGHUP, smart", SIGHUP, "smart"},
        {"SIGINT, global", SIGINT, "all"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start(QLatin1String(c.mode), resources->clientPath()));
        // "smart" gives 'auto', which is also the user's own mode. Only the next comparison, over
        // all keys, shows that the settings were really switched.
        EXPECT_EQ(mode(), QLatin1String(c.mode) == QLatin1String("all") ? QStringLiteral("'manual'") : QStringLiteral("'auto'"));
        ASSERT_NE(all(), before);

        ::kill(pid_t(tiroctl->processId()), c.signal);
        EXPECT_TRUE(test::waitUntil([&] { return all() == before; }, 2000)) << all().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return !running(resources->clientPath()); }, 2000));
        ASSERT_TRUE(test::waitUntil([&] { return tiroctl->state() == QProcess::NotRunning; }, 10000));
        // A process ended by SIGKILL has no normal exit status to check.
        if (c.signal != SIGKILL) {
            // An orderly end: disconnected, then exited.
            EXPECT_EQ(tiroctl->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(tiroctl->exitCode(), 0) << tiroctl->readAllStandardError().constData();
        }
    }
}

TEST_F(Crash, SignalWhileConnectingUndoesTheConnect)
{
    // A client that starts but never listens keeps the connect waiting for it.
    const QString silent = resources->dir + QStringLiteral("/silent-") + resources->clientName;
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("FAKE_CLIENT"), silent));
    // An empty file is enough: the fake client only tests that it can be opened, and then pauses
    // forever without listening.
    QFile(resources->dir + QStringLiteral("/silent")).open(QIODevice::WriteOnly);
    uri = QStringLiteral("ssr://") + QString::fromLatin1(QByteArray("127.0.0.1:9:origin:aes-256-cfb:plain:cHc/?")
                                                             .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Waits for the client process only, because "connected:" would never be printed with a
        // client that does not listen.
        ASSERT_TRUE(start(QStringLiteral("all"), silent, false));
        ::kill(pid_t(tiroctl->processId()), signal);
        ASSERT_TRUE(test::waitUntil([&] { return tiroctl->state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(tiroctl->exitStatus(), QProcess::NormalExit);
        // Not waited for: once tiroctl has exited, the settings must already be the user's own.
        EXPECT_EQ(all(), before);
        EXPECT_TRUE(test::waitUntil([&] { return !running(silent); }, 2000));
    }
}

TEST_F(Crash, TiroctlKeepsAwayFromAnotherConnection)
{
    // The application (here: this process) is connected.
    ConnectionLock application;
    // The lock is held by this process until the test ends, so tiroctl meets it for its whole run.
    ASSERT_TRUE(application.acquire());
    uri = QStringLiteral("ssr://unused");
    QProcess tiroctlProcess;
    tiroctlProcess.start(qEnvironmentVariable("TIROCTL"), {QStringLiteral("connect"), QStringLiteral("--uri"), uri});
    ASSERT_TRUE(test::waitUntil([&] { return tiroctlProcess.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(tiroctlProcess.exitCode(), 1);
    // Exit code 1 alone could have many causes, such as the meaningless URI. The message shows
    // that the lock was the reason.
    EXPECT_TRUE(tiroctlProcess.readAllStandardError().contains("is connected"));
    EXPECT_EQ(all(), before);
}
