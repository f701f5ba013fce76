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

QJsonObject manual(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 3)
        return {};
    return {{QStringLiteral("enabled"), lines[0] == QLatin1String("Enabled: Yes")},
            {QStringLiteral("server"), lines[1].mid(QStringLiteral("Server: ").size())},
            {QStringLiteral("port"), lines[2].mid(QStringLiteral("Port: ").size()).toInt()}};
}

bool accepts(int port)
{
    if (port <= 0 || port > 65535)
        return false;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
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
        const SystemProxyReport report = co_await store.read(service);
        const QJsonObject socks = manual(report.socks);
        const QJsonObject web = manual(report.web);
        const QJsonObject secureWeb = manual(report.secureWeb);
        const QStringList automatic = report.autoProxy.split(QLatin1Char('\n'));
        const bool autoOn = automatic.size() >= 2 && automatic[1] == QLatin1String("Enabled: Yes");
        const QString pacUrl = automatic.value(0).mid(QStringLiteral("URL: ").size());
        out.insert(QStringLiteral("socks"), socks);
        out.insert(QStringLiteral("web"), web);
        out.insert(QStringLiteral("secureWeb"), secureWeb);
        out.insert(QStringLiteral("auto"), QJsonObject{{QStringLiteral("enabled"), autoOn}, {QStringLiteral("url"), pacUrl}});

        QString state = QStringLiteral("off");
        int port = 0;
        if (autoOn) {
            state = QStringLiteral("auto");
            static const QRegularExpression loopback(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/"));
            if (const auto match = loopback.match(pacUrl); match.hasMatch())
                port = match.captured(1).toInt();
        } else if (web.value(QStringLiteral("enabled")).toBool()) {
            state = QStringLiteral("global");
            if (web.value(QStringLiteral("server")).toString() == QLatin1String("127.0.0.1"))
                port = web.value(QStringLiteral("port")).toInt();
        }
        out.insert(QStringLiteral("state"), state);
        if (port > 0)
            out.insert(QStringLiteral("loopbackListenerAlive"), accepts(port));
    }
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    co_return 0;
}

} // namespace

TIROCTL_COMMAND("status", "status               print the desktop proxy settings and whether our listener is alive", status);
