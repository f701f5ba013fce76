#include "DevServerProcess.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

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
    // The server takes ports of its own choosing and names them once it
    // listens: a port picked here could be taken by a test running beside
    // this one before the server binds it, and another process would answer.
    const QString readyFile = QDir(dataDir).filePath(QStringLiteral("ready.json"));
    QFile::remove(readyFile);
    peer = std::make_unique<test::Peer>(
        qEnvironmentVariable("TIRO_DEVSERVER"),
        QStringList{QStringLiteral("--data"), dataDir, QStringLiteral("--listen"), QStringLiteral("0"), QStringLiteral("--ping-port"),
                    QStringLiteral("0"), QStringLiteral("--servers"), servers.fileName(), QStringLiteral("--ready-file"), readyFile});
    QJsonObject ready;
    const bool named = test::waitUntil(
        [&] {
            QFile file(readyFile);
            if (file.open(QIODevice::ReadOnly))
                ready = QJsonDocument::fromJson(file.readAll()).object();
            return ready.contains(QStringLiteral("port")) || !peer->running();
        },
        20000);
    port = quint16(ready.value(QStringLiteral("port")).toInt());
    pingPort = quint16(ready.value(QStringLiteral("pingPort")).toInt());
    return named && peer->running() && port != 0;
}

void DevServerProcess::stop()
{
    peer.reset();
}

} // namespace devtest
