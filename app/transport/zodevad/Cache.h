#pragma once

#include "util/AesCtrCipher.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class PreferencesStore;

// The transport's own persistent values (DNS answers, race winner, address
// lists), kept in the settings' preferences store under "__cache__:" keys and
// enciphered with the cache key.
class Cache {
public:
    static Cache &instance();

    // Creates the cipher, then opens the store.
    QCoro::Task<void> init();
    // Fails when there is no store yet (it is the settings' store).
    QCoro::Task<Cache *> ensure();

    QString getSync(const QString &key, const QString &defaultValue = {}) const;
    std::optional<QString> getSync(const QString &key, std::nullopt_t) const;
    QCoro::Task<QString> get(QString key, QString defaultValue = {});
    QCoro::Task<void> set(QString key, QString value);
    QCoro::Task<void> remove(QString key);

    static QString _makeKey(const QString &key) { return QStringLiteral("__cache__:") + key; }


private:
    static PreferencesStore *store();

    std::optional<AesCtrCipher> m_cipher;
};
