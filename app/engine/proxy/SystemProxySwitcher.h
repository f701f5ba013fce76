#pragma once

#include "proxy/ProxyWatchdog.h"
#include "proxy/Shell.h"
#include "proxy/SystemProxyStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// How setting the system proxy went.
enum class SwitchResult {
    done,
    unavailable, // the helper is missing (the dialog was asked for), or the PAC server did not start
    failed,      // the helper ended with a non-zero status
};

// How the system proxy settings compare with the connection.
enum class Verification {
    right,               // right, repaired, or no settings store to check
    socksUnreadable,     // the SOCKS proxy could not be read
    webUnreadable,       // the web proxy could not be read
    secureWebUnreadable, // the secure web proxy could not be read
    automaticUnreadable, // the automatic configuration could not be read
    disconnected,        // the controller was disconnected meanwhile
    flagsMismatch,       // the enabled flags do not fit the mode, or the listener is not running
    valuesDiffer,        // server, port or PAC address differ
    repairHelperMissing, // a repair was needed and the helper is missing
    repairFailed,        // the repair command ended with a non-zero status
};

const char *toString(Verification verification);

// What the desktop's proxy settings must say for the connection as it is now.
struct SystemProxyTarget {
    // The controller is not disconnected.
    bool active = false;
    // The proxy listener runs.
    bool listening = false;
    // Automatic configuration at the running PAC server's address; none: global.
    std::optional<QString> pacUrl;
    int httpPort = 0;
    int socksPort = 0;
};

// Points the desktop's proxy settings at the local listeners and switches
// them off, through the helper program; reads them back to prove that they
// took effect, and writes them again when they were changed behind our back.
// Also switches off settings that an earlier run left pointing at a dead
// listener.
//
// The helper records the user's own settings before the first switch and
// puts them back when told "off" (only if the settings are still ours). A
// watchdog, armed before every switch and disarmed after "off", does the
// same if this process dies without switching off.
class SystemProxySwitcher : public QObject {
    Q_OBJECT
public:
    // Asked after every wait, so that each comparison uses the connection as it is then.
    using TargetSource = std::function<SystemProxyTarget()>;

    explicit SystemProxySwitcher(TargetSource target, QObject *parent = nullptr);
    ~SystemProxySwitcher() override;

    const QString &helperPath() const { return m_helperPath; }
    void setHelperPath(QString path) { m_helperPath = std::move(path); }
    // Where the settings are read (the desktop's store by default).
    void setStore(std::unique_ptr<SystemProxyStore> store);
    // The record of our local clients, which the watchdog ends when we die.
    void setClientRecord(QString path) { m_clientRecord = std::move(path); }
    const ProxyWatchdog &watchdog() const { return m_watchdog; }

    // Whether the helper is there; when not, helperMissing is emitted.
    bool checkHelper();
    // Global: SOCKS, web and secure web proxies on 127.0.0.1 at these ports.
    QCoro::Task<SwitchResult> setGlobal(int socksPort, int httpPort);
    // Automatic configuration from the PAC address.
    QCoro::Task<SwitchResult> setAutomatic(QString pacUrl);
    // Off (the user's earlier settings back); true when the helper ended with status 0.
    QCoro::Task<bool> setNone();
    // The same, waiting for the helper here (on the way out of the process).
    void setNoneNow();

    // Reads the settings back and compares them with the target; with repair,
    // wrong flags or values are written again.
    QCoro::Task<Verification> verify(bool repair);
    // The comparison itself (no reading, no repair, no look at the state).
    static Verification compare(const SystemProxySettings &settings, const SystemProxyTarget &target);

    // Settings that still point at a loopback listener of ours that is gone
    // (left by a crash or a power cut) are switched off; true when that was done.
    QCoro::Task<bool> clearStale();
    // The loopback port that settings of ours point at (our PAC address, or
    // all three manual proxies on loopback, web and secure web on one port);
    // 0 when they are not ours.
    static int ourPort(const SystemProxySettings &settings);

Q_SIGNALS:
    // The helper is missing: the owner shows the dialog.
    void helperMissing();

private:
    ShellCommand helperCommand(const QStringList &arguments) const;
    ShellCommand globalCommand(int socksPort, int httpPort) const;
    ShellCommand automaticCommand(const QString &pacUrl) const;
    QCoro::Task<SwitchResult> runHelper(ShellCommand command);

    TargetSource m_target;
    QString m_helperPath;
    std::unique_ptr<SystemProxyStore> m_store;
    QString m_clientRecord;
    ProxyWatchdog m_watchdog;
};
