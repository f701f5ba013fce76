#pragma once

#include <QString>

// An application of the per-application proxy list and whether it is filtered.
struct ProxyApp {
    QString identifier;
    bool filtered = false;

    bool operator==(const ProxyApp &) const = default;
};
