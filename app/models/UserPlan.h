#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

// One plan the user holds. Data amounts are byte counts kept exactly as
// 64-bit integers (up to 2^63 - 1 bytes).
struct UserPlan {
    qint64 type = 0;
    qint64 duration = 0;        // seconds; -1: no time limit
    qint64 dataQuota = 0;       // bytes; 0: none
    qint64 dataUsed = 0;        // bytes
    qint64 maxDevices = 0;
    std::optional<QDateTime> dataNextResetAt;
    std::optional<QDateTime> expiresAt;
    qint64 state = 0;           // 0: in force, 2: expired

    // From the backend: the four counts must be integers, the data amounts
    // any numbers (a fraction is cut off); dates that do not parse are none.
    static UserPlan create(const QJsonValue &value);
    // The stored text form (toString); none unless it has eight fields and
    // state 0. Throws std::invalid_argument when a number field is not one.
    static std::optional<UserPlan> fromText(const QString &text);
    // "1|2592000|500|20|3|null|2025-02-01 00:00:00.000Z|0"
    QString toString() const;

    qint64 available() const { return dataQuota >= dataUsed ? dataQuota - dataUsed : 0; }
    bool isDataExceed() const { return available() == 0; }
    double used() const { return dataQuota > 0 ? double(dataUsed) / double(dataQuota) : 0.0; }
    bool hasDataLimit() const { return dataQuota > 0; }
    bool hasExpired(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    bool curPayedUser(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    QString name() const;

    bool operator==(const UserPlan &) const = default;
};
