// tiroctl status: what the desktop's proxy settings say, and whether the
// listener they name is alive.
#include "Command.h"

#include "proxy/GnomeProxyStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cstdio>

namespace {

// An unset proxy becomes an empty object, so later lookups such as "enabled" read as false without
// a separate null check.
QJsonObject manual(const std::optional<ManualProxy> &proxy)
{
    if (!proxy)
        return {};
    return {{QStringLiteral("enabled"), proxy->enabled}, {QStringLiteral("server"), proxy->host}, {QStringLiteral("port"), proxy->port}};
}

bool accepts(int port)
{
    // The range check must come before the cast to quint16, which would wrap: 65616 would become
    // 80 and probe the wrong port.
    if (port <= 0 || port > 65535)
        return false;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    // Blocks the thread for at most one second; a refusal or timeout both return false.
    return socket.waitForConnected(1000);
}

QCoro::Task<int> status(QStringList)
{
    GnomeProxyStore store;
    const QString service = co_await store.serviceName();
    QJsonObject out{{QStringLiteral("service"), service}};
    if (service.isEmpty()) {
        out.insert(QStringLiteral("state"), QStringLiteral("no desktop proxy settings store"));
    } else {
        const SystemProxySettings settings = co_await store.read(service);
        const QJsonObject socks = manual(settings.socks);
        const QJsonObject web = manual(settings.web);
        const QJsonObject secureWeb = manual(settings.secureWeb);
        const bool autoOn = settings.automatic && settings.automatic->enabled;
        const QString pacUrl = settings.automatic ? settings.automatic->url : QString();
        out.insert(QStringLiteral("socks"), socks);
        out.insert(QStringLiteral("web"), web);
        out.insert(QStringLiteral("secureWeb"), secureWeb);
        out.insert(QStringLiteral("auto"), QJsonObject{{QStringLiteral("enabled"), autoOn}, {QStringLiteral("url"), pacUrl}});

        // Automatic mode is tested first, so it decides the state even when a manual web proxy is
        // enabled too. Port 0 means there is no local listener to probe.
        QString state = QStringLiteral("off");
        int port = 0;
        if (autoOn) {
            state = QStringLiteral("auto");
            static const QRegularExpression loopback(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/"));
            if (const auto match = loopback.match(pacUrl); match.hasMatch())
                port = match.captured(1).toInt();
        } else if (web.value(QStringLiteral("enabled")).toBool()) {
            state = QStringLiteral("global");
            // Another host leaves port at 0, because accepts() connects only to this machine.
            if (web.value(QStringLiteral("server")).toString() == QLatin1String("127.0.0.1"))
                port = web.value(QStringLiteral("port")).toInt();
        }
        out.insert(QStringLiteral("state"), state);
        // The key is left out when no loopback port was found, so a missing key means "not
        // probed", while false means the connection failed.
        if (port > 0)
            out.insert(QStringLiteral("loopbackListenerAlive"), accepts(port));
    }
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    co_return 0;
}

} // namespace

TIROCTL_COMMAND("status", "status               print the desktop proxy settings and whether our listener is alive", status);
