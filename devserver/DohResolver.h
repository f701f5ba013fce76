#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Answers DNS-over-HTTPS queries in the JSON flavour ("application/dns-json")
// from a fixed list of records: [{"name", "type": "A"|"CNAME"|..., "data", "TTL"}].
// CNAME chains are followed and listed in order; owner names carry the
// trailing dot public resolvers write.
class DohResolver {
public:
    explicit DohResolver(QJsonArray records) : m_records(std::move(records)) {}

    // `type` is a record type name ("A") or code ("1"); an unknown type
    // answers with an empty list.
    QJsonObject resolve(const QString &name, const QString &type) const;

    static int typeCode(const QString &type);

private:
    QJsonArray m_records;
};
