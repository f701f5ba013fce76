#pragma once

#include "doh/DoHResponse.h"

#include <QHash>
#include <QList>
#include <QString>

#include <map>

// Answers last received per (type, owner name), honouring each record's TTL.
class DohAnswerCache {
public:
    // Within one call the first answer of each (type, name) replaces what was
    // cached for it; later answers of the same pair are appended.
    void updateRecords(const QList<DoHAnswer> &answers);
    // Unexpired A answers for the name (expired ones are dropped).
    QList<DoHAnswer> lookup(const QString &name);

private:
    QHash<int, std::map<QString, QList<DoHAnswer>>> m_records;
};
