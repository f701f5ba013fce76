#pragma once

#include "DevSwitches.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// What the devserver needs to know about the stack around it.
struct ServerSettings {
    // Address of this server's own pages (payment pages, pictures,
    // downloads), opened by browsers and the client's image relay.
    QString publicUrl;
    QString host = QStringLiteral("127.0.0.1");
    // Host written into node profiles and latency endpoints.
    QString nodeHost = QStringLiteral("127.0.0.1");
    quint16 pingPort = 0;
    // Line id -> loopback port of the ss-server that serves it.
    QMap<qint64, quint16> serverPorts;
    // Lists handed out by "system" "config" (from the client configuration).
    QStringList apis;
    QStringList secureUrls;
    QStringList netTestUrls;
    int tokenLifetimeSeconds = 30 * 86400;
    // Shared with the TLS front's gate: copies of the settings switch together.
    std::shared_ptr<DevSwitches> switches = std::make_shared<DevSwitches>();
};
