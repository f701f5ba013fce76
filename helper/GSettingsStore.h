#pragma once

#include "ProxyStore.h"

// GNOME's proxy settings (GSettings schema "org.gnome.system.proxy" and its
// http, https and socks children). Snapshot keys are "key" for the base
// schema and "child.key" for the children; values are GVariant text.
class GSettingsStore : public ProxyStore {
public:
    bool usable(std::string &why) override;
    std::optional<ProxySnapshot> read() override;
    bool write(const ProxySnapshot &snapshot) override;
    bool setGlobal(int socksPort, int httpPort) override;
    bool setAutomatic(const std::string &pacUrl) override;
    bool setNone() override;
    ProxySnapshot route(const ProxySnapshot &snapshot) const override;
    bool pointsAtLocalListener(const ProxySnapshot &snapshot) const override;
};
