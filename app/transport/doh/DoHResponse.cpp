/*
 * Converts a resolver's JSON reply to plain structs and back. The small typed readers replace an
 * absent or wrongly typed member with 0, an empty string or false, so parsing reports no errors
 * and callers must check the content, above all for an empty answer list. DoHResponse::fromJson()
 * delegates to the question and answer conversions, and each answer gets its expiry time while it
 * is parsed.
 */
#include "doh/DoHResponse.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

namespace {

qint64 intOf(const QJsonValue &v)
{
    // A number sent as a string, such as "300", is not converted and gives 0.
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // Casting a double outside the integer's range is undefined behaviour, so such values become
    // 0. The bound of 9e15 lies just under 2^53, up to which a double holds whole numbers exactly;
    // a fraction is cut, 59.9 giving 59.
    if (!std::isfinite(d) || d < -9e15 || d > 9e15)
        return 0;
    return qint64(d);
}

QString textOf(const QJsonValue &v) { return v.isString() ? v.toString() : QString(); }
bool boolOf(const QJsonValue &v) { return v.isBool() && v.toBool(); }

} // namespace

int dohRequestTypeCode(DohRequestType type)
{
    switch (type) {
    case DohRequestType::A: return 1;
    case DohRequestType::AAAA: return 28;
    case DohRequestType::CNAME: return 5;
    case DohRequestType::NS: return 2;
    case DohRequestType::TXT: return 16;
    }
    // Reached only for a value outside the enumerators; DoH::_lookup() treats 0 as an unresolvable
    // type.
    return 0;
}

QString dohRequestTypeName(DohRequestType type)
{
    switch (type) {
    case DohRequestType::A: return QStringLiteral("A");
    case DohRequestType::AAAA: return QStringLiteral("AAAA");
    case DohRequestType::CNAME: return QStringLiteral("CNAME");
    case DohRequestType::NS: return QStringLiteral("NS");
    case DohRequestType::TXT: return QStringLiteral("TXT");
    }
    return {};
}

QString dohRequestTypeText(DohRequestType type)
{
    return QStringLiteral("DohRequestType.") + dohRequestTypeName(type);
}

DoHQuestion DoHQuestion::fromJson(const QJsonObject &json)
{
    return DoHQuestion{textOf(json.value(QLatin1String("name"))), int(intOf(json.value(QLatin1String("type"))))};
}

QJsonObject DoHQuestion::toJson() const
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("type"), type}};
}

DoHAnswer DoHAnswer::fromJson(const QJsonObject &json)
{
    DoHAnswer a;
    a.name = textOf(json.value(QLatin1String("name")));
    a.ttl = intOf(json.value(QLatin1String("TTL")));
    a.type = int(intOf(json.value(QLatin1String("type"))));
    a.data = textOf(json.value(QLatin1String("data")));
    // intOf() keeps the TTL within 9e15, so the product is at most 9e18 and still fits qint64
    // (about 9.22e18) with the current time added. A TTL of 300 gives now + 300000; a missing one
    // expires at the moment of parsing.
    a.validUntil = QDateTime::currentMSecsSinceEpoch() + a.ttl * 1000;
    return a;
}

QJsonObject DoHAnswer::toJson() const
{
    QJsonObject o{{QStringLiteral("name"), name},
                  {QStringLiteral("TTL"), ttl},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("data"), data},
                  {QStringLiteral("validUntil"), validUntil}};
    // Parsing leaves the provider unset and DoH::_lookup() fills it in later, so an answer without
    // one is written without the member. fromJson() reads back neither the provider nor
    // validUntil.
    if (provider)
        o.insert(QStringLiteral("provider"), provider->toString());
    return o;
}

DoHResponse DoHResponse::fromJson(const QJsonObject &json)
{
    DoHResponse r;
    r.status = int(intOf(json.value(QLatin1String("Status"))));
    r.tc = boolOf(json.value(QLatin1String("TC")));
    r.rd = boolOf(json.value(QLatin1String("RD")));
    r.ra = boolOf(json.value(QLatin1String("RA")));
    r.ad = boolOf(json.value(QLatin1String("AD")));
    r.cd = boolOf(json.value(QLatin1String("CD")));
    const QJsonValue question = json.value(QLatin1String("Question"));
    // The question is accepted as an array or as a bare object. The last element of an array
    // counts; an empty array, or a last element that is no object, leaves the default question.
    if (question.isArray()) {
        const QJsonArray list = question.toArray();
        if (!list.isEmpty() && list.last().isObject())
            r.question = DoHQuestion::fromJson(list.last().toObject());
    } else if (question.isObject()) {
        r.question = DoHQuestion::fromJson(question.toObject());
    }
    const QJsonValue answers = json.value(QLatin1String("Answer"));
    if (answers.isArray())
        for (const auto &a : answers.toArray())
            if (a.isObject())
                r.answer.append(DoHAnswer::fromJson(a.toObject()));
    return r;
}

QJsonObject DoHResponse::toJson() const
{
    QJsonArray answers;
    for (const auto &a : answer)
        answers.append(a.toJson());
    // The question is written as an array of one, even if it was read from a bare object.
    return {{QStringLiteral("Status"), status}, {QStringLiteral("TC"), tc}, {QStringLiteral("RD"), rd},
            {QStringLiteral("RA"), ra}, {QStringLiteral("AD"), ad}, {QStringLiteral("CD"), cd},
            {QStringLiteral("Question"), QJsonArray{question.toJson()}}, {QStringLiteral("Answer"), answers}};
}
