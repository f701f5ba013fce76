#pragma once

#include "ProxyStore.h"
#include "SettingsRecord.h"

#include <functional>

// Switches the desktop's proxy settings and keeps the user's own settings
// from before: recorded before the first switch, written back when the client
// lets go, but never over settings that someone changed meanwhile.
class SettingsKeeper {
public:
    SettingsKeeper(ProxyStore &store, const SettingsRecord &record) : m_store(store), m_record(record) {}

    // Runs one of the store's switches (global or automatic), recording the
    // settings as they were unless they are already ours.
    bool pointAtClient(const std::function<bool(ProxyStore &)> &change);
    // The client lets go: the settings from before come back when the
    // settings are still those last written; without a record, settings that
    // point at a local listener of ours are switched off. Anything else is left.
    bool release();
    // The client died: the same, but only ever from the record; false also
    // when the store cannot be used.
    bool restoreAfterDeath();

private:
    bool restore(bool fallBackToNone);

    ProxyStore &m_store;
    const SettingsRecord &m_record;
};
