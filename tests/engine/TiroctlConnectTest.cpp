// "tiroctl connect" as a user runs it: a real process that connects through
// tr-ss-local and ss-server, points the desktop settings at its listener,
// carries traffic, and restores the settings when interrupted.
#include "support/DevStack.h"
#include "support/TestSupport.h"
#include "util/Paths.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

namespace {

// Runs the gsettings program and returns its trimmed output. Strings come back in GVariant text
// form with their single quotes, so callers compare with 'manual' and not manual. If the program
// cannot be started the result is empty, and the caller's comparison fails.
QString gsettingsGet(const QString &schema, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(TiroctlConnect, ConnectsUntilInterruptedAndRestoresTheSettings)
{
    // The resource folder as the host would ship it: client, helper and installer.
    const auto resources = test::makeClientResources(QStringLiteral("resources"), QStringLiteral("trc"));
    ASSERT_TRUE(resources);

    test::NodeServer node(QStringLiteral("pw-123"));
    ASSERT_TRUE(node.waitUntilUp());

    QTcpServer website;
    // Port 0 lets the system choose a free port, which serverPort() tells later.
    ASSERT_TRUE(website.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&website, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = website.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
            socket->disconnectFromHost();
        });
    });

    // The child keeps the whole environment of the test, which it needs to find programs and the
    // desktop session, with one variable added.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TIRO_RESOURCE_DIR"), resources->dir);
    QProcess tiroctl;
    tiroctl.setProcessEnvironment(environment);
    tiroctl.start(qEnvironmentVariable("TIROCTL"),
                  {QStringLiteral("connect"), QStringLiteral("--uri"), node.uri(), QStringLiteral("--mode"), QStringLiteral("all"),
                   QStringLiteral("--client"), resources->clientPath()});
    QByteArray out;
    // Output arrives in pieces, so it is gathered until the word appears. A process that ends
    // early also ends the wait, and the assertion after it tells the two outcomes apart without
    // sitting out the 20 s.
    ASSERT_TRUE(test::waitUntil([&] {
        out += tiroctl.readAllStandardOutput();
        return out.contains("connected:") || tiroctl.state() == QProcess::NotRunning;
    }, 20000));
    ASSERT_TRUE(out.contains("connected:")) << tiroctl.readAllStandardError().constData();

    const QString schema = QStringLiteral("org.gnome.system.proxy");
    EXPECT_EQ(gsettingsGet(schema, QStringLiteral("mode")), QStringLiteral("'manual'"));
    const QString port = gsettingsGet(schema + QStringLiteral(".http"), QStringLiteral("port"));

    QProcess curl;
    // The proxy port is the one read from the desktop settings, so this also fails if a wrong port
    // was written there. The 15 s limit lies below the 20 s wait, so curl gives up first.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("15"), QStringLiteral("-x"),
                                        QStringLiteral("http://127.0.0.1:") + port,
                                        QStringLiteral("http://127.0.0.1:%1/").arg(website.serverPort())});
    // The website answers from this process's event loop. A blocking waitForFinished() here would
    // leave curl's request unanswered.
    ASSERT_TRUE(test::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(curl.readAllStandardOutput(), QByteArray("hello"));

    ::kill(pid_t(tiroctl.processId()), SIGINT);
    ASSERT_TRUE(test::waitUntil([&] { return tiroctl.state() == QProcess::NotRunning; }, 15000));
    // A process that dies of SIGINT's default action is reported as CrashExit, so this shows that
    // the signal was handled.
    EXPECT_EQ(tiroctl.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tiroctl.exitCode(), 0);
    // Read only after the process has gone: the settings must be restored before it exits.
    EXPECT_EQ(gsettingsGet(schema, QStringLiteral("mode")), QStringLiteral("'none'"));
}
