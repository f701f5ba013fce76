#include "DevServerProcess.h"

#include <QDir>
#include <QFile>

namespace devtest {

quint16 fakeNodePort(qint64 nodeId)
{
    return quint16(40000 + nodeId);
}

DevServerProcess::DevServerProcess(const QString &dir) : dataDir(dir) {}

bool DevServerProcess::start()
{
    QFile servers(QDir(dataDir).filePath(QStringLiteral("servers.json")));
    QDir().mkpath(dataDir);
    if (!servers.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Every seeded node except 6 "runs".
    servers.write(QStringLiteral("{\"1\":%1,\"2\":%2,\"3\":%3,\"5\":%4,\"7\":%5}")
                      .arg(fakeNodePort(1)).arg(fakeNodePort(2)).arg(fakeNodePort(3)).arg(fakeNodePort(5)).arg(fakeNodePort(7))
                      .toUtf8());
    servers.close();
    port = test::freePort();
    pingPort = test::freePort();
    peer = std::make_unique<test::Peer>(
        qEnvironmentVariable("TIRO_DEVSERVER"),
        QStringList{QStringLiteral("--data"), dataDir, QStringLiteral("--listen"), QString::number(port), QStringLiteral("--ping-port"),
                    QString::number(pingPort), QStringLiteral("--servers"), servers.fileName()});
    return peer->waitForPort(port);
}

void DevServerProcess::stop()
{
    peer.reset();
}

} // namespace devtest
