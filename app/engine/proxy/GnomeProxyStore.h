#pragma once

#include "proxy/SystemProxyStore.h"

#include <QMap>

// The desktop proxy settings of GNOME-style desktops (GSettings
// "org.gnome.system.proxy" and its http, https and socks children), read with
// the gsettings tool so that every read sees what other programs see.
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
    QCoro::Task<SystemProxyReport> read(QString service) override;

    // "schema key value" lines of "gsettings list-recursively" into a report.
    static SystemProxyReport fromListing(const QString &listing);
};
