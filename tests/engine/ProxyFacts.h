/*
 * Builds expected settings in one expression, so that a test can compare everything a store read
 * with a single value, and gives GoogleTest readable text when the two differ. The printers are in
 * the global namespace, beside the types they print, because GoogleTest looks them up there; the
 * builders are in namespace test. The printer for whole settings hands each readable part to the
 * printer of its own type.
 */
#pragma once

// Desktop proxy settings built by hand, for the checks that compare them,
// and how test failures print them.
#include "proxy/GnomeProxyStore.h"
#include "proxy/SystemProxyStore.h"
#include "proxy/SystemProxySwitcher.h"

#include <optional>
#include <ostream>
#include <utility>

namespace test {

inline ManualProxy manual(bool enabled, int port, const QString &host = QStringLiteral("127.0.0.1"))
{
    return ManualProxy{enabled, host, port, false};
}

// An empty optional stands for a part that could not be read. Passing {} is therefore different
// from passing ManualProxy{}, which is a readable proxy with default values.
inline SystemProxySettings settingsOf(std::optional<ManualProxy> socks, std::optional<ManualProxy> web,
                                      std::optional<ManualProxy> secureWeb, std::optional<AutomaticProxy> automatic,
                                      QStringList ignoreHosts = {})
{
    SystemProxySettings settings;
    settings.socks = std::move(socks);
    settings.web = std::move(web);
    settings.secureWeb = std::move(secureWeb);
    settings.automatic = std::move(automatic);
    settings.ignoreHosts = std::move(ignoreHosts);
    return settings;
}

} // namespace test

inline void PrintTo(Verification verification, std::ostream *out)
{
    *out << toString(verification);
}

inline void PrintTo(const ManualProxy &proxy, std::ostream *out)
{
    *out << (proxy.enabled ? "on " : "off ") << proxy.host.toStdString() << ':' << proxy.port << (proxy.authenticated ? " (auth)" : "");
}

inline void PrintTo(const AutomaticProxy &proxy, std::ostream *out)
{
    *out << (proxy.enabled ? "on " : "off ") << proxy.url.toStdString();
}

inline void PrintTo(const SystemProxySettings &settings, std::ostream *out)
{
    // Generic because the parts have two types, manual and automatic; the type of the value picks
    // the printer.
    const auto part = [out](const char *name, const auto &value) {
        *out << name << ": ";
        if (value)
            PrintTo(*value, out);
        else
            *out << "unreadable";
        *out << "; ";
    };
    part("socks", settings.socks);
    part("web", settings.web);
    part("secure web", settings.secureWeb);
    part("automatic", settings.automatic);
    *out << "ignore: " << settings.ignoreHosts.join(QLatin1Char(',')).toStdString();
}

inline void PrintTo(const GnomeProxySettings::Endpoint &endpoint, std::ostream *out)
{
    *out << endpoint.host.toStdString() << ':' << endpoint.port;
}

inline void PrintTo(GnomeProxySettings::Mode mode, std::ostream *out)
{
    *out << (mode == GnomeProxySettings::Mode::manual ? "manual" : mode == GnomeProxySettings::Mode::automatic ? "auto" : "none");
}
