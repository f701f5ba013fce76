#pragma once

#include "ProxyStore.h"

// KDE Plasma's proxy settings: the group "Proxy Settings" of kioslaverc,
// written and read through KDE's own tools (kwriteconfig5, kreadconfig5) and
// announced to running programs over D-Bus. Snapshot keys are kioslaverc's
// own; a key that is not set reads as an empty value and is deleted again on
// a restore.
class KioslavercStore : public ProxyStore {
public:
    // Whether XDG_CURRENT_DESKTOP names KDE.
    static bool isCurrentDesktop();

    bool usable(std::string &why) override;
    std::optional<ProxySnapshot> read() override;
    bool write(const ProxySnapshot &snapshot) override;
    bool setGlobal(int socksPort, int httpPort) override;
    bool setAutomatic(const std::string &pacUrl) override;
    bool setNone() override;
    ProxySnapshot route(const ProxySnapshot &snapshot) const override;
    bool pointsAtLocalListener(const ProxySnapshot &snapshot) const override;
};
