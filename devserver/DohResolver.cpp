/*
 * Answers a question from the record list held in memory. The whole list is scanned for the
 * current owner name, and meeting a CNAME restarts the scan under its target. Names are compared
 * lower-cased without the trailing dot and written back with it, while typeCode turns asked and
 * stored types into numbers so that they compare directly.
 */
#include "DohResolver.h"

namespace {

QString bare(QString name)
{
    name = name.trimmed().toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

QString dotted(const QString &name)
{
    return bare(name) + QLatin1Char('.');
}

} // namespace

// A numeric text is returned as it stands, so "28" and "aaaa" both give 28. Names outside this
// short list give -1.
int DohResolver::typeCode(const QString &type)
{
    bool numeric = false;
    const int code = type.toInt(&numeric);
    if (numeric)
        return code;
    const QString upper = type.trimmed().toUpper();
    if (upper == QLatin1String("A"))
        return 1;
    if (upper == QLatin1String("NS"))
        return 2;
    if (upper == QLatin1String("CNAME"))
        return 5;
    if (upper == QLatin1String("TXT"))
        return 16;
    if (upper == QLatin1String("AAAA"))
        return 28;
    return -1;
}

QJsonObject DohResolver::resolve(const QString &name, const QString &type) const
{
    const int wanted = typeCode(type.isEmpty() ? QStringLiteral("A") : type);
    QJsonArray answers;
    bool known = false;
    QString owner = bare(name);
    // Follow CNAMEs (a bounded number of hops, in case the records loop).
    for (int hop = 0; hop < 8; ++hop) {
        bool followed = false;
        for (const QJsonValue &value : m_records) {
            const QJsonObject record = value.toObject();
            if (bare(record.value(QStringLiteral("name")).toString()) != owner)
                continue;
            // Set by a record of whatever type. A listed name without the wanted type therefore
            // gives Status 0 and no Answer, while an unlisted name gives 3, the DNS code for a
            // name that does not exist.
            known = true;
            const int code = typeCode(record.value(QStringLiteral("type")).toString(QStringLiteral("A")));
            QJsonObject answer{{QStringLiteral("name"), dotted(owner)},
                               {QStringLiteral("type"), code},
                               {QStringLiteral("TTL"), record.value(QStringLiteral("TTL")).toInt(300)},
                               {QStringLiteral("data"), record.value(QStringLiteral("data")).toString()}};
            // A question for the CNAME itself must stop here instead of following it. Otherwise,
            // with www pointing to web, an A query lists the CNAME of www first and then the A
            // records of web.
            if (code == 5 && wanted != 5) {
                answer.insert(QStringLiteral("data"), dotted(record.value(QStringLiteral("data")).toString()));
                answers.append(answer);
                owner = bare(record.value(QStringLiteral("data")).toString());
                followed = true;
                break;
            }
            if (code == wanted)
                answers.append(answer);
        }
        if (!followed)
            break;
    }
    QJsonObject response{
        {QStringLiteral("Status"), known ? 0 : 3},
        {QStringLiteral("TC"), false},
        {QStringLiteral("RD"), true},
        {QStringLiteral("RA"), true},
        {QStringLiteral("AD"), false},
        {QStringLiteral("CD"), false},
        {QStringLiteral("Question"), QJsonArray{QJsonObject{{QStringLiteral("name"), dotted(name)}, {QStringLiteral("type"), wanted}}}},
    };
    if (!answers.isEmpty())
        response.insert(QStringLiteral("Answer"), answers);
    return response;
}
