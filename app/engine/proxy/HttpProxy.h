#pragma once

#include "proxy/Counter.h"
#include "proxy/Profile.h"
#include "proxy/Proxy.h"
#include "proxy/Shell.h"
#include "proxy/SystemProxyStore.h"

#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PacServer;
class ProxyServer;

// Everything a connection consists of on this machine: the local client
// process, the mixed proxy listener, the PAC server and the desktop's proxy
// settings. Runs connect and disconnect in a fixed order, supervises the
// client, and checks the connection every 15 seconds.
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

    static constexpr int kFirstPort = 12343;
    static constexpr int kLastPort = 20000;
    static constexpr int kRestartBudget = 10;

    explicit HttpProxy(StateCallback onStateChanged = {}, QObject *parent = nullptr);
    ~HttpProxy() override;

    QCoro::Task<bool> prepare() override;
    QCoro::Task<bool> connect(QString uri, ProxyMode mode) override;
    QCoro::Task<bool> disconnect(QString message = {}) override;
    QCoro::Task<bool> setMode(ProxyMode mode) override;
    QCoro::Task<ProxyState> getState() override;

    // Port selection: 1 ports kept (no listing), 2 ports chosen, -1 none free.
    QCoro::Task<int> _fetchPorts();
    struct Ports {
        int http;
        int pac;
        int socks;
    };
    // The choice itself, from lsof's listing and the user's ports (0 = automatic);
    // none when no free port is left up to kLastPort.
    static std::optional<Ports> choosePorts(const QString &listing, int userHttpPort, int userSocksPort);

    // System proxy switching and verification.
    bool _checkHelper();
    QCoro::Task<int> _setProxyMode(ProxyMode mode);
    QCoro::Task<bool> _setProxyNone();
    QCoro::Task<int> _checkProxyModeStatus(bool repair);
    QCoro::Task<QString> _proxyName();
    // Settings that still point at a loopback listener of ours that is gone
    // (left by a crash or a power cut) are switched off. Runs once at start-up.
    QCoro::Task<bool> _clearStaleSystemProxy();

    QCoro::Task<int> _runShell(ShellCommand command);
    QCoro::Task<QString> _runShellRet(ShellCommand command);

    int httpPort = kFirstPort;
    int pacPort = kFirstPort + 1;
    int socksPort = kFirstPort + 2;
    Counter restartCounter{kRestartBudget};
    QPointer<QProcess> ssrShell;
    std::unique_ptr<ProxyServer> proxyServer;
    std::unique_ptr<PacServer> pacServer;
    ProxyState state = ProxyState::disconnected;
    std::optional<Profile> profile;
    std::unique_ptr<QTimer> statusTimer;
    std::optional<QString> resourcePath;

    // Where things are; tests and tools set them.
    QString helperPath;
    QString clientName = QStringLiteral("tr-ss-local");
    std::chrono::milliseconds statusInterval{15000};
    std::unique_ptr<SystemProxyStore> systemProxy;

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

private:
    using ShellCallback = std::function<void(QProcess *)>;

    void _setState(ProxyState newState, const QString &message = {});
    static QCoro::Task<void> _startupCheck(QPointer<HttpProxy> self);
    // Starts the command under supervision: a crash (non-zero exit) restarts it
    // while the counter allows, and the callback gets every new handle (or none).
    QProcess *_startShell(ShellCommand command, ShellCallback callback, Counter *counter);
    void _onShellFinished(QProcess *process, ShellCommand command, ShellCallback callback, Counter *counter);
    QCoro::Task<bool> _startSsrLocal();
    QCoro::Task<void> _stopSsrLocal();
    QCoro::Task<bool> _startProxyServer();
    void _stopProxyServer();
    QCoro::Task<bool> _startPacServer();
    void _stopPacServer();
    void _statusCheck();
    ShellCommand _killClients() const;
    ShellCommand _helperCommand(const QStringList &arguments) const;
    ShellCommand _offCommand() const;
    ShellCommand _globalCommand() const;
    ShellCommand _autoCommand(const QString &pacUrl) const;

    bool m_startupCheckPending = true;
};
