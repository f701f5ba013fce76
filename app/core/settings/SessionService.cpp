/*
 * Keeps the signed-in session both in memory and in the settings: a sign-in or sign-out first
 * changes the members through assign(), and only then does _save() write those members out.
 */
#include "settings/SessionService.h"

#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

SessionService::SessionService(SettingService &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

std::unique_ptr<SessionService> SessionService::init(SettingService &settings)
{
    auto service = std::make_unique<SessionService>(settings);
    service->_load();
    return service;
}

SessionService &SessionService::instance()
{
    return ServiceRegistry::instance().get<SessionService>();
}

void SessionService::assign(QString token, std::optional<qint64> id)
{
    // Without an id the old one stays. The id is set first, so a tokenChanged listener already
    // reads the new id.
    if (id && *id != m_id) {
        m_id = *id;
        Q_EMIT idChanged();
    }
    if (token != m_token) {
        m_token = std::move(token);
        Q_EMIT tokenChanged();
    }
}

QCoro::Task<void> SessionService::setToken(QString token, std::optional<qint64> id)
{
    assign(std::move(token), id);
    _save();
    co_return;
}

QCoro::Task<void> SessionService::clearToken()
{
    // The id survives, so per-user settings keys still resolve to the same user after signing out.
    assign(QString(), std::nullopt);
    _save();
    co_return;
}

void SessionService::_load()
{
    assign(m_settings.getString(QLatin1String(SettingKeys::kToken)).value_or(QString()),
           m_settings.getInt(QLatin1String(SettingKeys::kId)).value_or(0));
}

void SessionService::_save()
{
    m_settings.setInt(QLatin1String(SettingKeys::kId), m_id);
    m_settings.setString(QLatin1String(SettingKeys::kToken), m_token);
}
