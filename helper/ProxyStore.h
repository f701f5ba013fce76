#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The desktop's proxy settings as one store sees them: key and value as text
// in that store's own notation, in a fixed order. Written to a file as they
// are, so neither may hold a line break, nor the key an '='.
struct ProxySnapshot {
    std::vector<std::pair<std::string, std::string>> entries;

    bool operator==(const ProxySnapshot &) const = default;
};

// Where a desktop keeps its proxy settings. The helper switches them through
// this interface only, so recording and restoring the user's own settings
// and the watchdog work the same on every desktop.
class ProxyStore {
public:
    virtual ~ProxyStore() = default;

    // Whether the store keeps the values and shares them with other programs;
    // when not, why (for the error line).
    virtual bool usable(std::string &why) = 0;

    // Every setting the helper may change, as it is now; none when unreadable.
    virtual std::optional<ProxySnapshot> read() = 0;
    // Puts a snapshot taken by read() back, all or nothing.
    virtual bool write(const ProxySnapshot &snapshot) = 0;

    // SOCKS, web and secure web proxies on 127.0.0.1 at these ports.
    virtual bool setGlobal(int socksPort, int httpPort) = 0;
    // Automatic configuration from the PAC address.
    virtual bool setAutomatic(const std::string &pacUrl) = 0;
    // No proxy.
    virtual bool setNone() = 0;

    // The part of a snapshot that says where traffic goes (mode, hosts,
    // ports, PAC address): two snapshots that agree here send it to the same place.
    virtual ProxySnapshot route(const ProxySnapshot &snapshot) const = 0;
    // Whether the snapshot sends traffic to a loopback listener the way this
    // helper points it there (all three proxies on 127.0.0.1, or our PAC file).
    virtual bool pointsAtLocalListener(const ProxySnapshot &snapshot) const = 0;
};
