#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One plan the user holds, as the backend lists it. Data amounts are bytes,
// kept as exact 64-bit integers.
struct UserPlan {
    // 0 "免費", 1 "PRO", 2 "PREMIUM", 3 "流量包", 4 "試用" (trial), 5 "LITE".
    qint64 type = 0;
    // Seconds; -1 means no time limit.
    qint64 duration = 0;
    // High-speed data allowance (0 = none) and use.
    qint64 dataQuota = 0;
    qint64 dataUsed = 0;
    qint64 maxDevices = 0;
    std::optional<QDateTime> dataNextResetAt;
    std::optional<QDateTime> expiresAt;
    // 0 in force (the current plan), 2 expired.
    qint64 state = 0;

    // From the backend's object. Throws std::runtime_error naming the member
    // when an integer member is missing or not an integer, or a data amount is
    // not a number; a date that is missing or does not parse is none.
    static UserPlan create(const QJsonObject &object);
    // The current plan stored for the signed-in user; none when missing, of
    // the wrong form or not in force. Throws std::invalid_argument when a
    // numeric field is not a number.
    static std::optional<UserPlan> fromStorage();
    // The same from the text itself.
    static std::optional<UserPlan> parseStored(const QString &text);
    // The lenient ISO-8601 reading of the API client; "Z" or an offset gives
    // UTC, no zone local time. None when the text is not such a date-time.
    static std::optional<QDateTime> parseDateTime(const QString &text);
    // "2025-02-01 00:00:00.000Z" for UTC, without the "Z" for local time.
    static QString formatDateTime(const QDateTime &dateTime);

    // The eight fields joined with "|", dates as formatDateTime or "null".
    QString toString() const;

    qint64 available() const { return dataQuota >= dataUsed ? dataQuota - dataUsed : 0; }
    bool isDataExceed() const { return available() == 0; }
    double used() const { return dataQuota > 0 ? double(dataUsed) / double(dataQuota) : 0.0; }
    bool hasDataLimit() const { return dataQuota > 0; }
    bool hasExpired() const { return hasExpiredAt(QDateTime::currentDateTimeUtc()); }
    bool hasExpiredAt(const QDateTime &now) const { return state == 2 || (expiresAt && *expiresAt < now); }
    bool curPayedUser() const { return !hasExpired() && (type == 1 || type == 2 || type == 5); }
    QString name() const;

    bool operator==(const UserPlan &other) const = default;
};
