#pragma once

#include "DevServerClient.h"
#include "support/Peer.h"

#include <QString>

#include <memory>

namespace devtest {

// A real tiro-devserver process on loopback with its own data folder.
class DevServerProcess {
public:
    explicit DevServerProcess(const QString &dataDir);
    bool start();
    void stop();

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    Client client() const { return Client(baseUrl()); }

    QString dataDir;
    quint16 port = 0;
    quint16 pingPort = 0;
    std::unique_ptr<test::Peer> peer;
};

// Port the test pretends an ss-server of the node listens on.
quint16 fakeNodePort(qint64 nodeId);

} // namespace devtest
