#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// One manual proxy (SOCKS, web or secure web): whether it is in effect, and
// where it points.
struct ManualProxy {
    bool enabled = false;
    QString host;
    int port = 0;
    bool authenticated = false;

    bool operator==(const ManualProxy &) const = default;
};

// Automatic configuration from a PAC file.
struct AutomaticProxy {
    bool enabled = false;
    QString url;

    bool operator==(const AutomaticProxy &) const = default;
};

// What the operating system's proxy settings say, as the checks read them.
// Each kind is enabled on its own, as on desktops that keep one flag per
// proxy; a part that could not be read is none.
struct SystemProxySettings {
    std::optional<ManualProxy> socks;
    std::optional<ManualProxy> web;
    std::optional<ManualProxy> secureWeb;
    std::optional<AutomaticProxy> automatic;
    // Hosts and networks that bypass the proxies.
    QStringList ignoreHosts;

    bool operator==(const SystemProxySettings &) const = default;
};

// Reads the system proxy settings for the checks; switching them is the
// helper program's job.
class SystemProxyStore {
public:
    virtual ~SystemProxyStore() = default;
    // Name of the settings store that governs this desktop's proxies; empty
    // when there is none (nothing can be checked then).
    virtual QCoro::Task<QString> serviceName() = 0;
    // The settings as they are now, also after another program changed them.
    virtual QCoro::Task<SystemProxySettings> read(QString service) = 0;
};
