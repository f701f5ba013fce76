#pragma once

#include "proxy/ConnectionLock.h"
#include "proxy/PortChooser.h"
#include "proxy/Profile.h"
#include "proxy/Proxy.h"
#include "proxy/SystemProxySwitcher.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class ClientSupervisor;
class PacServer;
class ProxyServer;

// Everything a connection consists of on this machine: the local client
// process (ClientSupervisor), the mixed proxy listener, the PAC server and the
// desktop's proxy settings (SystemProxySwitcher), on ports that PortChooser
// picks. Runs connect and disconnect in a fixed order and checks the
// connection every 15 seconds.
//
// User-facing outcomes leave as signals (message, helperMissing); the owner
// shows them. Renewal of an expiring profile is asked for with
// reconnectRequested.
class HttpProxy : public Proxy {
    Q_OBJECT
public:
    static constexpr const char *kFailurePrefix = "連線斷開:";
    // The dialog shown when the proxy-settings helper is missing.
    static constexpr const char *kHelperMissingTitle = "必要組件缺失";
    static constexpr const char *kHelperMissingText = "檢測到缺少必要組件，請結束並重新打開應用程式以重新安裝";
    static constexpr const char *kHelperMissingCancel = "取消";
    static constexpr const char *kHelperMissingConfirm = "結束應用程式";

    explicit HttpProxy(StateCallback onStateChanged = {}, QObject *parent = nullptr);
    ~HttpProxy() override;

    QCoro::Task<bool> prepare() override;
    QCoro::Task<bool> connect(QString uri, ProxyMode mode) override;
    QCoro::Task<bool> disconnect(QString message = {}) override;
    QCoro::Task<bool> setMode(ProxyMode mode) override;
    QCoro::Task<ProxyState> getState() override;
    // Ends whatever is under way for good, before the process ends: a connect
    // in progress is undone, a connection disconnected; later connects are
    // refused. Completes once the state is disconnected.
    QCoro::Task<void> shutdown();

    // What the connection is now.
    ProxyState state() const { return m_state; }
    const PortChooser::Ports &ports() const { return m_ports.ports(); }
    // The last parsed profile, kept after disconnect; null before the first.
    const Profile *profile() const { return m_profile ? &*m_profile : nullptr; }
    const ProxyServer *proxyServer() const { return m_proxyServer.get(); }
    const PacServer *pacServer() const { return m_pacServer.get(); }
    const ClientSupervisor &client() const { return *m_client; }

    // Where things are; the host, tools and tests set them.
    const std::optional<QString> &resourcePath() const;
    void setResourcePath(QString path);
    const QString &clientName() const;
    void setClientName(QString name);
    const QString &helperPath() const { return m_systemProxy->helperPath(); }
    void setHelperPath(QString path) { m_systemProxy->setHelperPath(std::move(path)); }
    void setSystemProxyStore(std::unique_ptr<SystemProxyStore> store) { m_systemProxy->setStore(std::move(store)); }
    void setStatusInterval(std::chrono::milliseconds interval) { m_statusInterval = interval; }
    // The ports of the next connection, as if chosen.
    void setPorts(const PortChooser::Ports &ports) { m_ports.setPorts(ports); }

    // Whether the next connection could use the port: one this connection
    // holds now, or one nobody holds.
    bool portUsable(int port) const;

    // Single steps of the sequences, also run on their own by tests and tools.
    QCoro::Task<PortChooser::Outcome> fetchPorts();
    QCoro::Task<Verification> checkSystemProxy(bool repair);
    // Run once at start-up (see SystemProxySwitcher::clearStale).
    QCoro::Task<bool> clearStaleSystemProxy();
    // Whether that start-up run has ended (startupCheckDone() tells when).
    bool startupChecked() const { return !m_startupCheckPending; }

Q_SIGNALS:
    // A failure text or other transient message for the user.
    void message(const QString &text);
    // The helper is missing: show the dialog with the kHelperMissing* texts;
    // its confirm button asks the host to terminate the application.
    void helperMissing();
    // The profile is about to expire: the owner fetches a fresh one and reconnects.
    void reconnectRequested();
    // After every state change, with the state current at delivery.
    void stateChanged(ProxyState state);
    // The start-up look at stale desktop settings has ended.
    void startupCheckDone();

private:
    void _setState(ProxyState newState, const QString &message = {});
    static QCoro::Task<void> _startupCheck(QPointer<HttpProxy> self);
    SystemProxyTarget _target() const;
    QCoro::Task<SwitchResult> _setProxyMode(ProxyMode mode);
    QCoro::Task<bool> _startProxyServer();
    void _stopProxyServer();
    QCoro::Task<bool> _startPacServer();
    void _stopPacServer();
    QCoro::Task<void> _tearDown();
    void _statusCheck();

    ProxyState m_state = ProxyState::disconnected;
    std::optional<Profile> m_profile;
    PortChooser m_ports;
    std::unique_ptr<ClientSupervisor> m_client;
    std::unique_ptr<SystemProxySwitcher> m_systemProxy;
    std::unique_ptr<ProxyServer> m_proxyServer;
    std::unique_ptr<PacServer> m_pacServer;
    std::unique_ptr<QTimer> m_statusTimer;
    std::chrono::milliseconds m_statusInterval{15000};
    bool m_startupCheckPending = true;
    bool m_shuttingDown = false;
    // Held while not disconnected.
    ConnectionLock m_connectionLock;
};
