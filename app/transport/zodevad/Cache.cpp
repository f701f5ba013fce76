/*
 * Keeps string values in the settings' preferences store under prefixed keys, enciphering them
 * once init() has created the cipher. Until then values are written and returned as they are.
 * Reads look the store up through store() and report no value when the settings service is absent,
 * while get(), set() and remove() first go through ensure(), which needs that service.
 */
#include "zodevad/Cache.h"

#include "BuildConfig.h"
#include "runtime/ServiceRegistry.h"
#include "settings/PreferencesStore.h"
#include "settings/SettingService.h"

Cache &Cache::instance()
{
    return ServiceRegistry::instance().ensure<Cache>();
}

QCoro::Task<void> Cache::init()
{
    m_cipher.emplace(BuildConfig::kCacheKey);
    co_await ensure();
}

QCoro::Task<Cache *> Cache::ensure()
{
    SettingService::instance();  // throws when there is no settings store yet
    co_return this;
}

// Looked up on every use: the store belongs to the settings service, which
// may be replaced (tests) while this cache lives on.
PreferencesStore *Cache::store()
{
    auto *settings = ServiceRegistry::instance().find<SettingService>();
    return settings ? &settings->preferences() : nullptr;
}

std::optional<QString> Cache::getSync(const QString &key, std::nullopt_t) const
{
    PreferencesStore *preferences = store();
    if (!preferences)
        return std::nullopt;
    const auto value = preferences->value(_makeKey(key));
    // A missing key and a value of another type both count as no value, so the other overload
    // falls back to its default.
    if (!value || !std::holds_alternative<QString>(*value))
        return std::nullopt;
    const QString &stored = std::get<QString>(*value);
    if (!m_cipher)
        return stored;
    return m_cipher->decrypt(stored);
}

QString Cache::getSync(const QString &key, const QString &defaultValue) const
{
    return getSync(key, std::nullopt).value_or(defaultValue);
}

QCoro::Task<QString> Cache::get(QString key, QString defaultValue)
{
    co_await ensure();
    co_return getSync(key, defaultValue);
}

QCoro::Task<void> Cache::set(QString key, QString value)
{
    co_await ensure();
    std::optional<QString> stored = m_cipher ? m_cipher->encrypt(value) : std::optional<QString>(value);
    // When encryption gives nothing, the write is skipped and the earlier stored value stays; the
    // caller gets no sign of it.
    if (!stored)
        co_return;
    co_await SettingService::instance().preferences().set(_makeKey(key), *stored);
}

QCoro::Task<void> Cache::remove(QString key)
{
    co_await ensure();
    co_await SettingService::instance().preferences().remove(_makeKey(key));
}

