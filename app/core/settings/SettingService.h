#pragma once

#include "settings/PreferencesStore.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Typed persistent settings, with enciphered values under "crp:" keys and
// per-user values under "<user id>:" keys. Reads are synchronous; writes
// complete when persisted, but the value reads back at once.
class SettingService : public QObject {
    Q_OBJECT
public:
    explicit SettingService(std::unique_ptr<PreferencesStore> preferences, QObject *parent = nullptr);

    // Opens the store (retrying once) and creates the service. path defaults
    // to the per-user configuration folder.
    static QCoro::Task<std::unique_ptr<SettingService>> init(QString path = {});
    static SettingService &instance();

    std::optional<QString> getString(const QString &key) const;
    QCoro::Task<bool> setString(QString key, std::optional<QString> value);
    std::optional<qint64> getInt(const QString &key) const;
    QCoro::Task<bool> setInt(QString key, std::optional<qint64> value);
    std::optional<bool> getBool(const QString &key) const;
    QCoro::Task<bool> setBool(QString key, bool value);

    std::optional<QString> getCryptString(const QString &key) const;
    QCoro::Task<bool> setCryptString(QString key, std::optional<QString> value);

    QString _getUserKey(const QString &key) const;
    std::optional<QString> getUserString(const QString &key) const;
    QCoro::Task<bool> setUserString(QString key, std::optional<QString> value);
    std::optional<qint64> getUserInt(const QString &key) const;
    QCoro::Task<bool> setUserInt(QString key, qint64 value);

    PreferencesStore &preferences() { return *m_preferences; }

private:
    template <class T>
    std::optional<T> get(const QString &key) const;

    std::unique_ptr<PreferencesStore> m_preferences;
};
