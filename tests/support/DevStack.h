#pragma once

// The development services as the tests use them: the devserver for this
// process's API client or the whole stack for programs run on their own, an
// account on it, the client's resource folder and ss-server nodes.

#include "DevServerProcess.h"
#include "support/Peer.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <optional>

class Profile;

namespace test {

// A tiro-devserver ($TIRO_DEVSERVER) on loopback with a data folder of its
// own, seeded with the development accounts and nodes (its nodes "run" on
// ports nobody listens on: start a NodeServer for the one a test connects to).
class DevServices {
public:
    // False when it does not come up; output() tells why.
    bool start(const QString &name);
    void stop();

    QString baseUrl() const;
    // A signing client of its own, for the development calls (/__dev/...).
    devtest::Client client() const;
    QByteArray output() const;

    // Points this process's API client at the devserver: a fresh settings
    // store and transport cache, the built-in endpoints without DoH and with
    // the devserver as the only API base, a new TiroDio and Zodevad. Before
    // the services or the application start.
    void useFromThisProcess() const;

private:
    std::unique_ptr<devtest::DevServerProcess> m_server;
};

// The whole development stack (scripts/devstack.sh: devserver, TLS front,
// an ss-server per node) for programs run as processes of their own.
class DevStack {
public:
    DevStack() = default;
    ~DevStack();
    DevStack(const DevStack &) = delete;
    DevStack &operator=(const DevStack &) = delete;

    // False when it does not come up; output() tells why.
    bool start(const QString &name);
    void stop();

    // The client configuration file (TIRO_CONFIG).
    QString config() const { return m_config; }
    // The system environment with TIRO_CONFIG set.
    QProcessEnvironment environment() const;
    QByteArray output() const { return m_output; }

private:
    QString m_dir;
    QString m_config;
    QByteArray m_output;
};

// A device id for this machine's fingerprint (AppInfo's udid), then the
// account signed in and its session stored.
QJsonObject signIn(const QString &account, const QString &password, const QString &fingerprint);

// The resource folder as the host ships it: the desktop helper and its
// installer ($PROXY_CONF_HELPER), the local client ($TR_SS_LOCAL) named
// clientPrefix + this process's id, a name of its own per test program.
struct ClientResources {
    QString dir;
    QString clientName;
    QString clientPath() const { return dir + QLatin1Char('/') + clientName; }
};
// Makes one in a fresh folder; with installHelper, runs the installer.
// Empty on failure.
std::optional<ClientResources> makeClientResources(const QString &folder, const QString &clientPrefix, bool installHelper = true);

// An ss-server node on loopback.
class NodeServer {
public:
    // On a free port.
    explicit NodeServer(const QString &password, const QString &method = QStringLiteral("aes-256-cfb"));
    // Where and how a profile of the backend says (its host is loopback).
    explicit NodeServer(const Profile &profile);

    // Whether it accepts connections (false if it died or did not come up).
    bool waitUntilUp();
    quint16 port() const { return m_port; }
    // The ssr:// link a client connects with.
    QString uri() const;
    Peer &peer() { return *m_peer; }

private:
    quint16 m_port = 0;
    QString m_password;
    QString m_method;
    std::unique_ptr<Peer> m_peer;
};

} // namespace test
