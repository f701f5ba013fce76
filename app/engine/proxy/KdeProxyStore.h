#pragma once

#include "proxy/SystemProxyStore.h"

#include <optional>

// The keys of KDE Plasma's proxy settings: the group "Proxy Settings" of
// kioslaverc.
struct KdeProxySettings {
    // The key "ProxyType".
    enum class Type { none = 0, manual = 1, automatic = 2, discovery = 3, environment = 4 };

    Type type = Type::none;
    // "httpProxy", "httpsProxy", "socksProxy": "scheme://host port" (or host:port).
    QString httpProxy;
    QString httpsProxy;
    QString socksProxy;
    // "Proxy Config Script": the PAC address.
    QString pacUrl;
    // "NoProxyFor": hosts that bypass the proxies.
    QStringList noProxyFor;

    bool operator==(const KdeProxySettings &) const = default;
};

// KDE Plasma's desktop proxy settings, read through kreadconfig5 so that
// KDE's own rules for its configuration files apply. In manual mode a proxy
// counts as enabled when it names a host and a port; automatic mode enables
// the automatic configuration only.
class KdeProxyStore : public SystemProxyStore {
public:
    static constexpr const char *kFile = "kioslaverc";
    static constexpr const char *kGroup = "Proxy Settings";

    // "kioslaverc" when KDE's configuration tools are installed; else empty.
    QCoro::Task<QString> serviceName() override;
    QCoro::Task<SystemProxySettings> read(QString service) override;

    // The keys as they are now; none when they cannot be read.
    static QCoro::Task<std::optional<KdeProxySettings>> readSettings();
    // What they mean for the checks.
    static SystemProxySettings toSystemSettings(const KdeProxySettings &settings);
    // "http://127.0.0.1 8080" or "http://127.0.0.1:8080"; none when it names no host and port.
    static std::optional<ManualProxy> parseProxy(const QString &value);
};
