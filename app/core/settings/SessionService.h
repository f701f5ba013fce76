#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SettingService;

// The signed-in user's id and session token, persisted in the settings.
class SessionService : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 id READ id NOTIFY idChanged)
    Q_PROPERTY(QString token READ token NOTIFY tokenChanged)
    Q_PROPERTY(bool isLogged READ isLogged NOTIFY tokenChanged)
public:
    explicit SessionService(SettingService &settings, QObject *parent = nullptr);

    // Creates the service and loads the stored session.
    static std::unique_ptr<SessionService> init(SettingService &settings);
    static SessionService &instance();

    qint64 id() const { return m_id; }
    QString token() const { return m_token; }
    bool isLogged() const { return !m_token.isEmpty(); }

    QCoro::Task<void> setToken(QString token, std::optional<qint64> id = std::nullopt);
    QCoro::Task<void> clearToken();

    void _load();
    // Starts both writes and does not wait: the settings copy is current at once.
    void _save();

Q_SIGNALS:
    void idChanged();
    void tokenChanged();

private:
    void assign(QString token, std::optional<qint64> id);

    SettingService &m_settings;
    qint64 m_id = 0;
    QString m_token;
};
