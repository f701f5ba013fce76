#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

// The process-wide container of long-lived services and route controllers,
// keyed by type. A type is registered once: putting it again keeps the
// instance that is there. Types with onInit()/onClose() get them called on
// registration and removal.
class ServiceRegistry {
public:
    static ServiceRegistry &instance();

    template <class T>
    T *put(std::unique_ptr<T> object, bool permanent = false)
    {
        const std::type_index key(typeid(T));
        if (auto it = m_entries.find(key); it != m_entries.end())
            return static_cast<T *>(it->second.object);
        T *raw = object.release();
        Entry entry;
        entry.object = raw;
        entry.permanent = permanent;
        entry.order = m_nextOrder++;
        entry.destroy = [raw] {
            if constexpr (std::is_base_of_v<QObject, T>)
                raw->deleteLater();  // may be in the middle of one of its own signals
            else
                delete raw;
        };
        if constexpr (requires { raw->onClose(); })
            entry.onClose = [raw] { raw->onClose(); };
        m_entries.emplace(key, std::move(entry));
        if constexpr (requires { raw->onInit(); })
            raw->onInit();
        return raw;
    }

    template <class T>
    T *find() const
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        return it == m_entries.end() ? nullptr : static_cast<T *>(it->second.object);
    }

    // The process-wide instance of T: the registered one, or a new permanent
    // one made on first use. This is the one way to have a process-wide
    // object; classes with private constructors befriend ServiceRegistry.
    template <class T>
    T &ensure()
    {
        if (T *object = find<T>())
            return *object;
        return *put(std::unique_ptr<T>(new T), true);
    }

    // Like find(), for callers that cannot go on without the service.
    template <class T>
    T &get() const
    {
        if (T *object = find<T>())
            return *object;
        throw std::runtime_error(std::string("service not registered: ") + typeid(T).name());
    }

    template <class T>
    bool isPermanent() const
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        return it != m_entries.end() && it->second.permanent;
    }

    // Removes T unless it is permanent (force removes it all the same).
    // Returns whether it was removed.
    template <class T>
    bool remove(bool force = false)
    {
        return removeKey(std::type_index(typeid(T)), force);
    }

    // Removes everything, newest first (process end, tests).
    void clear();
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        void *object = nullptr;
        bool permanent = false;
        std::uint64_t order = 0;
        std::function<void()> onClose;
        std::function<void()> destroy;
    };

    bool removeKey(std::type_index key, bool force);

    std::unordered_map<std::type_index, Entry> m_entries;
    std::uint64_t m_nextOrder = 0;
};
