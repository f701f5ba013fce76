/*
 * Holds the single registry and takes services out of it, calling a service's onClose() before its
 * destruction. clear() does this in reverse order of registration, so a service closes while those
 * registered before it still exist.
 */
#include "runtime/ServiceRegistry.h"

#include <algorithm>
#include <vector>

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

bool ServiceRegistry::removeKey(std::type_index key, bool force)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end() || (it->second.permanent && !force))
        return false;
    // The entry leaves the map before onClose() runs, so a lookup from there no longer finds the
    // service and a nested removal returns false.
    Entry entry = std::move(it->second);
    m_entries.erase(it);
    if (entry.onClose)
        entry.onClose();
    entry.destroy();
    return true;
}

void ServiceRegistry::clear()
{
    // Keys are copied because removal changes the map. Orders 0, 1, 2 are closed as 2, 1, 0.
    std::vector<std::pair<std::uint64_t, std::type_index>> keys;
    for (const auto &[key, entry] : m_entries)
        keys.emplace_back(entry.order, key);
    std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[order, key] : keys)
        removeKey(key, true);
}
