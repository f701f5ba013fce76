/*
 * Keeps answers by record type and then owner name; updateRecords() overwrites what a new reply
 * covers, and lookup() prunes what has expired.
 */
#include "doh/DohAnswerCache.h"

#include <QDateTime>
#include <QSet>

void DohAnswerCache::updateRecords(const QList<DoHAnswer> &answers)
{
    // Two A answers for one name: the first resets the list, the second is appended, leaving just
    // those two.
    QSet<QPair<int, QString>> replaced;
    for (const auto &answer : answers) {
        auto &list = m_records[answer.type][answer.name];
        const QPair<int, QString> key{answer.type, answer.name};
        if (!replaced.contains(key)) {
            replaced.insert(key);
            list = {answer};
        } else {
            list.append(answer);
        }
    }
}

QList<DoHAnswer> DohAnswerCache::lookup(const QString &name)
{
    auto typeIt = m_records.find(dohRequestTypeCode(DohRequestType::A));
    if (typeIt == m_records.end())
        return {};
    auto it = typeIt->find(name);
    if (it == typeIt->end())
        return {};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Prunes the stored list itself. It may end up empty, which DoH::lookup() takes as a miss.
    it->second.removeIf([now](const DoHAnswer &a) { return a.validUntil < now; });
    return it->second;
}
