#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Record types a resolver can be asked for; only A is ever asked.
enum class DohRequestType { A, AAAA, CNAME, NS, TXT };

// DNS type code of a record type (A = 1, AAAA = 28, CNAME = 5, NS = 2, TXT = 16).
int dohRequestTypeCode(DohRequestType type);
// "A", "AAAA", ...: the value of the "type" query parameter.
QString dohRequestTypeName(DohRequestType type);
// "DohRequestType.A": the text form used in logs.
QString dohRequestTypeText(DohRequestType type);

struct DoHQuestion {
    QString name;
    int type = 0;

    static DoHQuestion fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

struct DoHAnswer {
    QString name;
    qint64 ttl = 0;
    int type = 0;
    QString data;
    qint64 validUntil = 0;          // ms since the epoch: parse time + TTL
    std::optional<QUrl> provider;

    static DoHAnswer fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// A resolver's JSON answer ("application/dns-json"). Missing members take
// their defaults; members of the wrong type count as missing.
struct DoHResponse {
    int status = 0;
    bool tc = false, rd = false, ra = false, ad = false, cd = false;
    DoHQuestion question;
    QList<DoHAnswer> answer;

    static DoHResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};
