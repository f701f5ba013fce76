#pragma once

#include "doh/DoHResponse.h"
#include "doh/DohAnswerCache.h"

#include <QList>
#include <QUrl>

#include <QCoro/QCoroTask>

// The DNS-over-HTTPS resolver: asks every provider of a group at once in the
// JSON flavour ("application/dns-json"), takes the first usable answer, tries
// the backup group when the whole primary group failed, and keeps answers for
// their TTL.
class DoH {
public:
    DoH(QList<QUrl> providers, QList<QUrl> backupProviders);

    // A answers for the name (lower-cased); throws std::runtime_error when no provider gave one.
    QCoro::Task<QList<DoHAnswer>> lookup(QString name, bool cache = true);

    const QList<QUrl> &providers() const { return m_providers; }
    const QList<QUrl> &backupProviders() const { return m_backupProviders; }
    DohAnswerCache &answerCache() { return m_cache; }

    // One provider: the A answers it gives for the name, CNAME chains relabelled.
    static QCoro::Task<QList<DoHAnswer>> _lookup(QUrl provider, QString name);

private:
    QCoro::Task<QList<DoHAnswer>> _lookupFast(QList<QUrl> providers, QString name, bool cache);

    DohAnswerCache m_cache;
    QList<QUrl> m_providers;
    QList<QUrl> m_backupProviders;
};

// Completes with the first non-empty list; when none wins, the result of the
// one that completes last decides (its list, even if empty, or its error).
// Fails at once with "futures is empty" when given nothing.
QCoro::Task<QList<DoHAnswer>> _any(std::vector<QCoro::Task<QList<DoHAnswer>>> lookups);
