// The run script's session set-up on a machine without a desktop session:
// a private session bus, the real dconf settings store, and a headless
// connect that installs the helper itself, switches the desktop proxy and
// carries traffic.
#include "support/DevStack.h"
#include "support/TestSupport.h"
#include "util/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

namespace {

// Read straight from the dconf database: no bus is needed to read.
QString dconfGet(const QString &schema, const QString &key)
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The program a wrapper process runs as its child.
qint64 childNamed(qint64 parent, const QByteArray &name)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &pid : children.readAll().split(' ')) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return pid.trimmed().toLongLong();
    }
    return 0;
}

} // namespace

TEST(SessionRun, HeadlessConnectWritesTheRealSettingsStoreThroughAPrivateBus)
{
    // A resource folder as installed: client, helper and installer, the helper
    // not yet in the user's data folder.
    const QString resources = QDir::tempPath() + QStringLiteral("/tiro-session-%1").arg(QCoreApplication::applicationPid());
    QDir(resources).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(resources));
    const QString helper = qEnvironmentVariable("PROXY_CONF_HELPER");
    for (const QString &file : {helper, QFileInfo(helper).absolutePath() + QStringLiteral("/install_helper.sh"),
                                qEnvironmentVariable("TR_SS_LOCAL")})
        ASSERT_TRUE(QFile::copy(file, resources + QLatin1Char('/') + QFileInfo(file).fileName()));
    QFile::remove(Paths::helperPath());

    test::NodeServer node(QStringLiteral("pw-session"));
    ASSERT_TRUE(node.waitUntilUp());
    QTcpServer website;
    ASSERT_TRUE(website.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&website, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = website.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
    });

    // As on a headless machine: no session bus, the default settings backend.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("GSETTINGS_BACKEND"));
    environment.insert(QStringLiteral("TIRO_RESOURCE_DIR"), resources);
    QProcess session;
    session.setProcessEnvironment(environment);
    session.start(QStringLiteral("bash"),
                  {test::sourceDir() + QStringLiteral("/scripts/desktop-session.sh"), qEnvironmentVariable("TIROCTL"),
                   QStringLiteral("connect"), QStringLiteral("--uri"), node.uri(), QStringLiteral("--mode"),
                   QStringLiteral("all")});
    QByteArray out;
    ASSERT_TRUE(test::waitUntil([&] {
        out += session.readAllStandardOutput();
        return out.contains("connected:") || session.state() == QProcess::NotRunning;
    }, 30000));
    ASSERT_TRUE(out.contains("connected:")) << session.readAllStandardError().constData();

    // The connect installed the helper from the resource folder.
    EXPECT_TRUE(QFileInfo(Paths::helperPath()).isExecutable());
    const QString schema = QStringLiteral("org.gnome.system.proxy");
    ASSERT_TRUE(test::waitUntil([&] { return dconfGet(schema, QStringLiteral("mode")) == QStringLiteral("'manual'"); },
                                10000));
    const QString port = dconfGet(schema + QStringLiteral(".http"), QStringLiteral("port"));

    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("15"),
                                        QStringLiteral("-x"), QStringLiteral("http://127.0.0.1:") + port,
                                        QStringLiteral("http://127.0.0.1:%1/").arg(website.serverPort())});
    ASSERT_TRUE(test::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(curl.readAllStandardOutput(), QByteArray("ok"));

    // An interrupt of the client switches the settings back through the same bus.
    const qint64 client = childNamed(session.processId(), "tiroctl");
    ASSERT_NE(client, 0);
    ::kill(pid_t(client), SIGINT);
    ASSERT_TRUE(test::waitUntil([&] { return session.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(session.exitCode(), 0) << session.readAllStandardError().constData();
    EXPECT_EQ(dconfGet(schema, QStringLiteral("mode")), QStringLiteral("'none'"));
    QDir(resources).removeRecursively();
}
