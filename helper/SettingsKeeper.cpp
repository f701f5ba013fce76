#include "SettingsKeeper.h"

#include <cstdio>

bool SettingsKeeper::pointAtClient(const std::function<bool(ProxyStore &)> &change)
{
    const SettingsRecord::Lock lock(m_record);
    const std::optional<ProxySnapshot> current = m_store.read();
    if (!current)
        return false;
    const std::optional<SettingsRecord::Content> record = m_record.load();
    // A mode switch or a repair keeps what was there before the first switch;
    // settings changed since then are the user's newest own ones.
    const bool stillOurs = record && m_store.route(*current) == m_store.route(record->applied);
    SettingsRecord::Content next;
    if (stillOurs) {
        next.earlier = record->earlier;
    } else if (m_store.pointsAtLocalListener(*current)) {
        // Left pointing at a listener of an earlier run: that is no one's own setting.
        if (record) {
            next.earlier = record->earlier;
        } else if (!m_store.setNone()) {
            return false;
        } else if (const std::optional<ProxySnapshot> none = m_store.read()) {
            next.earlier = *none;
        } else {
            return false;
        }
    } else {
        next.earlier = *current;
    }
    if (!change(m_store))
        return false;
    const std::optional<ProxySnapshot> applied = m_store.read();
    if (!applied)
        return false;
    next.applied = *applied;
    // Without the record the switch still stands; only the way back is poorer.
    m_record.save(next);
    return true;
}

bool SettingsKeeper::release()
{
    return restore(true);
}

bool SettingsKeeper::restoreAfterDeath()
{
    std::string why;
    if (!m_store.usable(why)) {
        std::fprintf(stderr, "proxy_conf_helper: %s\n", why.c_str());
        return false;
    }
    return restore(false);
}

bool SettingsKeeper::restore(bool fallBackToNone)
{
    const SettingsRecord::Lock lock(m_record);
    const std::optional<ProxySnapshot> current = m_store.read();
    if (!current)
        return false;
    const std::optional<SettingsRecord::Content> record = m_record.load();
    if (!record) {
        if (fallBackToNone && m_store.pointsAtLocalListener(*current))
            return m_store.setNone();
        return true;
    }
    bool ok = true;
    if (m_store.route(*current) == m_store.route(record->applied)) {
        ok = m_store.write(record->earlier);
    } else {
        std::fprintf(stderr, "proxy_conf_helper: the proxy settings were changed since they were switched; leaving them\n");
    }
    if (ok)
        m_record.remove();
    return ok;
}
