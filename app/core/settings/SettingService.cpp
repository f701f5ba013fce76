/*
 * Puts typed access on top of the preferences store. Plain, enciphered and per-user calls end in
 * the same store and differ in how the key is built and whether the text passes through TiroAES.
 * The setters hand back the store's own task, which reports whether the change was persisted. The
 * per-user calls also depend on the user id stored under kId at the moment of the call.
 */
#include "settings/SettingService.h"

#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "util/Logging.h"
#include "util/Paths.h"
#include "util/TiroAES.h"

SettingService::SettingService(std::unique_ptr<PreferencesStore> preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(std::move(preferences))
{
}

QCoro::Task<std::unique_ptr<SettingService>> SettingService::init(QString path)
{
    if (path.isEmpty())
        path = PreferencesStore::defaultPath();
    try {
        // The preferences are not copied anywhere; the line tells where support files live.
        qCInfo(lcApp).noquote() << "support directory: " + Paths::applicationSupportDir();
        co_return std::make_unique<SettingService>(PreferencesStore::open(path));
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "opening preferences failed, retrying:" << e.what();
    }
    // Only the first failure is caught. If this second open throws as well, the exception reaches
    // whoever awaits the task.
    co_return std::make_unique<SettingService>(PreferencesStore::open(path));
}

SettingService &SettingService::instance()
{
    return ServiceRegistry::instance().get<SettingService>();
}

template <class T>
std::optional<T> SettingService::get(const QString &key) const
{
    const auto value = m_preferences->value(key);
    if (!value)
        return std::nullopt;
    // A value stored under another type counts as absent and is not converted: reading the integer
    // 5 through getString gives nullopt.
    if (const T *typed = std::get_if<T>(&*value))
        return *typed;
    return std::nullopt;
}

std::optional<QString> SettingService::getString(const QString &key) const
{
    return get<QString>(key);
}

QCoro::Task<bool> SettingService::setString(QString key, std::optional<QString> value)
{
    if (!value)
        return m_preferences->remove(std::move(key));
    return m_preferences->set(std::move(key), *value);
}

std::optional<qint64> SettingService::getInt(const QString &key) const
{
    return get<qint64>(key);
}

QCoro::Task<bool> SettingService::setInt(QString key, std::optional<qint64> value)
{
    if (!value)
        return m_preferences->remove(std::move(key));
    return m_preferences->set(std::move(key), *value);
}

std::optional<bool> SettingService::getBool(const QString &key) const
{
    return get<bool>(key);
}

QCoro::Task<bool> SettingService::setBool(QString key, bool value)
{
    return m_preferences->set(std::move(key), value);
}

std::optional<QString> SettingService::getCryptString(const QString &key) const
{
    // The prefix keeps the enciphered text apart from a plain value of the same name, such as
    // "crp:node_icon_uri" beside "node_icon_uri".
    const auto stored = getString(QLatin1String(SettingKeys::kCryptPrefix) + key);
    if (!stored)
        return std::nullopt;
    return TiroAES::decrypt(*stored);
}

QCoro::Task<bool> SettingService::setCryptString(QString key, std::optional<QString> value)
{
    const QString stored = QLatin1String(SettingKeys::kCryptPrefix) + key;
    if (!value)
        return m_preferences->remove(stored);
    // A failed encryption drops the earlier value too, so later reads give nullopt and not
    // outdated text.
    const auto cipher = TiroAES::encrypt(*value);
    // Never fall back to keeping the plain text.
    if (!cipher)
        return m_preferences->remove(stored);
    return m_preferences->set(stored, *cipher);
}

QString SettingService::_getUserKey(const QString &key) const
{
    // With id 42, "current_plan" becomes "42:current_plan"; with no id stored the prefix is "0:".
    // The id is looked up on each call, so saving another id redirects the per-user calls that
    // follow.
    return QString::number(getInt(QLatin1String(SettingKeys::kId)).value_or(0)) + QLatin1Char(':') + key;
}

std::optional<QString> SettingService::getUserString(const QString &key) const
{
    return getString(_getUserKey(key));
}

QCoro::Task<bool> SettingService::setUserString(QString key, std::optional<QString> value)
{
    return setString(_getUserKey(key), std::move(value));
}

std::optional<qint64> SettingService::getUserInt(const QString &key) const
{
    return getInt(_getUserKey(key));
}

QCoro::Task<bool> SettingService::setUserInt(QString key, qint64 value)
{
    return setInt(_getUserKey(key), value);
}
