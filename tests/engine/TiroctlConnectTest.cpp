// "tiroctl connect" as a user runs it: a real process that connects through
// tr-ss-local and ss-server, points the desktop settings at its listener,
// carries traffic, and restores the settings when interrupted.
#include "support/Peer.h"
#include "support/TestSupport.h"
#include "util/Paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

namespace {

QString gsettingsGet(const QString &schema, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

TEST(TiroctlConnect, ConnectsUntilInterruptedAndRestoresTheSettings)
{
    // The resource folder as the host would ship it: client, helper and installer.
    const QString resources = test::freshDir(QStringLiteral("resources"));
    const QString helper = qEnvironmentVariable("PROXY_CONF_HELPER");
    for (const QString &file : {helper, QFileInfo(helper).absolutePath() + QStringLiteral("/install_helper.sh")})
        ASSERT_TRUE(QFile::copy(file, resources + QLatin1Char('/') + QFileInfo(file).fileName()));
    // The client under a name of this test's own, so that clearing leftovers
    // never touches clients of other runs on the machine.
    const QString client = resources + QStringLiteral("/trc%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TR_SS_LOCAL"), client));
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {resources + QStringLiteral("/install_helper.sh")}), 0);

    const quint16 nodePort = test::freePort();
    test::Peer node(QStringLiteral("ss-server"), {QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                 QString::number(nodePort), QStringLiteral("-k"), QStringLiteral("pw-123"),
                                                 QStringLiteral("-m"), QStringLiteral("aes-256-cfb")});
    ASSERT_TRUE(node.waitForPort(nodePort));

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

    const QByteArray body = "127.0.0.1:" + QByteArray::number(nodePort) + ":origin:aes-256-cfb:plain:" + b64("pw-123").toLatin1() + "/?";
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TIRO_RESOURCE_DIR"), resources);
    QProcess tiroctl;
    tiroctl.setProcessEnvironment(environment);
    tiroctl.start(qEnvironmentVariable("TIROCTL"),
                  {QStringLiteral("connect"), QStringLiteral("--uri"), QStringLiteral("ssr://") + b64(body), QStringLiteral("--mode"),
                   QStringLiteral("all"), QStringLiteral("--client"), client});
    QByteArray out;
    ASSERT_TRUE(test::waitUntil([&] {
        out += tiroctl.readAllStandardOutput();
        return out.contains("connected:") || tiroctl.state() == QProcess::NotRunning;
    }, 20000));
    ASSERT_TRUE(out.contains("connected:")) << tiroctl.readAllStandardError().constData();

    const QString schema = QStringLiteral("org.gnome.system.proxy");
    EXPECT_EQ(gsettingsGet(schema, QStringLiteral("mode")), QStringLiteral("'manual'"));
    const QString port = gsettingsGet(schema + QStringLiteral(".http"), QStringLiteral("port"));

    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("15"), QStringLiteral("-x"),
                                        QStringLiteral("http://127.0.0.1:") + port,
                                        QStringLiteral("http://127.0.0.1:%1/").arg(website.serverPort())});
    ASSERT_TRUE(test::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(curl.readAllStandardOutput(), QByteArray("hello"));

    ::kill(pid_t(tiroctl.processId()), SIGINT);
    ASSERT_TRUE(test::waitUntil([&] { return tiroctl.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(tiroctl.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tiroctl.exitCode(), 0);
    EXPECT_EQ(gsettingsGet(schema, QStringLiteral("mode")), QStringLiteral("'none'"));
}
