#pragma once

#include "doh/DoH.h"
#include "http/Completion.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Host name to one IPv4 address over DNS-over-HTTPS. Answers learnt in this
// run are kept for the run; they are persisted (cache key "dns") so the next
// start can connect before any resolver has answered. Concurrent lookups of
// one name are joined.
class DNS {
public:
    struct Groups {
        bool china = true;      // the backup provider group
        bool overseas = true;   // the primary provider group
    };
    explicit DNS(Groups groups);
    DNS() : DNS(Groups{}) {}
    DNS(QList<QUrl> providers, QList<QUrl> backupProviders);
    ~DNS();
    DNS(const DNS &) = delete;
    DNS &operator=(const DNS &) = delete;

    // The process-wide resolver, made on first use from the configured providers.
    static DNS &instance();
    // Loads the persisted answers into the shared resolver.
    static QCoro::Task<void> init();
    // Replaces the shared resolver (tools and tests choose their providers).
    static void setInstance(std::unique_ptr<DNS> dns);

    // The address, or none when resolution failed.
    QCoro::Task<std::optional<QString>> lookupAsync(QString host, bool cache = true);
    // Looks all hosts up at once; ends at the first failure or when all are done.
    QCoro::Task<void> prefetch(QStringList hosts);
    // Forgets this run's and the persisted answers (not the resolver's own cache).
    QCoro::Task<void> clear();

    DoH &doh() { return *m_doh; }
    const QHash<QString, QString> &freshAnswers() const { return m_fresh; }
    const QHash<QString, QString> &loadedAnswers() const { return m_loaded; }

    QCoro::Task<void> _load();

private:
    static QString makeKey(const QString &host);
    QCoro::Task<std::optional<QString>> _doLookup(QString host, bool cache);
    QCoro::Task<std::optional<QString>> _disposeAnswer(QString host, Completion<QList<DoHAnswer>> lookup, bool cache);
    void _save();

    std::shared_ptr<DoH> m_doh;
    QHash<QString, QString> m_fresh;
    QHash<QString, QString> m_loaded;
    QHash<QString, Completion<QList<DoHAnswer>>> m_pending;
    // Background work holds this, so a short-lived resolver may go away meanwhile.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
