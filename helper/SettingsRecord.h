#pragma once

#include "ProxyStore.h"

#include <optional>
#include <string>

// The user's own proxy settings as they were before the helper first pointed
// them at the client, and the settings it wrote last. Kept in a file, so that
// they survive the client's crash, and restored when the client lets go.
class SettingsRecord {
public:
    struct Content {
        ProxySnapshot earlier;
        ProxySnapshot applied;
    };

    // The record of this user: "proxy-settings-before" in the per-user data folder.
    static std::string defaultPath();

    explicit SettingsRecord(std::string path) : m_path(std::move(path)) {}

    // None when there is no record (or it cannot be read).
    std::optional<Content> load() const;
    // Replaces the record in one step; false when it could not be written.
    bool save(const Content &content) const;
    void remove() const;

    // Held while settings and record are changed together: helper runs (and
    // the watchdog) take turns.
    class Lock {
    public:
        explicit Lock(const SettingsRecord &record);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        int m_fd = -1;
    };

private:
    std::string m_path;
};
