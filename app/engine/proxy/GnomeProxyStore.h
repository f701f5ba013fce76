#pragma once

#include "proxy/SystemProxyStore.h"

#include <optional>

// The keys of GNOME's desktop proxy settings (GSettings schema
// "org.gnome.system.proxy" and its http, https and socks children), typed.
struct GnomeProxySettings {
    // The key "mode": 'none', 'manual' or 'auto'.
    enum class Mode { none, manual, automatic };
    struct Endpoint {
        QString host;
        int port = 0;

        bool operator==(const Endpoint &) const = default;
    };

    Mode mode = Mode::none;
    QString autoconfigUrl;
    QStringList ignoreHosts;
    bool useSameProxy = false;
    // A child schema that is not installed is none.
    std::optional<Endpoint> http;
    std::optional<Endpoint> https;
    std::optional<Endpoint> socks;
    // The http child's "use-authentication".
    bool httpAuthentication = false;

    bool operator==(const GnomeProxySettings &) const = default;
};

// The desktop proxy settings of GNOME-style desktops, read through GIO.
// Every read opens the settings anew, so it sees what other programs (the
// helper) wrote meanwhile.
//
// In "manual" mode a proxy counts as enabled when it has a host and a port;
// "auto" enables the automatic configuration. The mode is one value, so the
// manual proxies and the automatic one are never enabled together here.
class GnomeProxyStore : public SystemProxyStore {
public:
    static constexpr const char *kSchema = "org.gnome.system.proxy";

    // The GSettings backend in use ("dconf", "keyfile", ...); empty when the
    // schema is not installed or the backend keeps nothing (memory, null).
    QCoro::Task<QString> serviceName() override;
    QCoro::Task<SystemProxySettings> read(QString service) override;

    // The keys as they are now; none when the schema is not installed.
    static std::optional<GnomeProxySettings> readSettings();
    // What they mean for the checks.
    static SystemProxySettings toSystemSettings(const GnomeProxySettings &settings);
};
