/*
 * Builds a user's plan from two sources: create reads the backend's JSON object, and parseStored
 * reads the "|"-joined text that toString writes. The two report bad numbers differently, with
 * std::runtime_error and std::invalid_argument, while a date that does not parse becomes none in
 * both. Dates pass through UserPlan::parseDateTime and formatDateTime, so a change to the stored
 * form must keep these two, toString and parseStored in step.
 */
#include "models/UserPlan.h"

#include "models/JsonRead.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// toInteger returns the sentinel for a fraction or an out-of-range number, and a missing or
// non-numeric member is given it directly, so one test covers them all. The lowest 64-bit value
// therefore counts as not an integer.
qint64 requireInteger(const QJsonObject &object, const char *member)
{
    const QJsonValue value = object.value(QLatin1String(member));
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 number = value.isDouble() ? value.toInteger(sentinel) : sentinel;
    if (number == sentinel)
        throw std::runtime_error(std::string("user plan: \"") + member + "\" is not an integer");
    return number;
}

// Any JSON number; a fraction is cut off. Beyond the 64-bit range (far above
// any real allowance) the value saturates.
qint64 requireAmount(const QJsonObject &object, const char *member)
{
    const QJsonValue value = object.value(QLatin1String(member));
    if (!value.isDouble())
        throw std::runtime_error(std::string("user plan: \"") + member + "\" is not a number");
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    // Whole numbers in range return exactly. Fractions, out-of-range numbers and the lowest value
    // itself go on to the double path, where the lowest comes out unchanged.
    if (const qint64 exact = value.toInteger(sentinel); exact != sentinel)
        return exact;
    const double truncated = std::trunc(value.toDouble());
    // The bound is 2^63 as a double. Both limits are handled before the cast, which is undefined
    // for values outside the 64-bit range.
    if (truncated >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (truncated <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(truncated);
}

std::optional<QDateTime> optionalDate(const QJsonObject &object, const char *member)
{
    const QJsonValue value = object.value(QLatin1String(member));
    if (!value.isString())
        return std::nullopt;
    return UserPlan::parseDateTime(value.toString());
}

// The pattern admits just an optional sign and ASCII digits, so surrounding spaces are refused. ok
// stays false without a match, and toLongLong clears it on overflow; both end in the throw.
qint64 parseInteger(const QString &field, const char *what)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const qint64 number = decimal.match(field).hasMatch() ? field.toLongLong(&ok) : 0;
    if (!ok)
        throw std::invalid_argument(std::string("stored plan: ") + what + " is not a number: " + field.toStdString());
    return number;
}

std::optional<QDateTime> parseStoredDate(const QString &field)
{
    // "null" is what toString writes for a missing date.
    if (field.isEmpty() || field == QLatin1String("null"))
        return std::nullopt;
    return UserPlan::parseDateTime(field);
}

} // namespace

UserPlan UserPlan::create(const QJsonObject &object)
{
    UserPlan plan;
    plan.type = requireInteger(object, "type");
    plan.duration = requireInteger(object, "duration");
    plan.dataQuota = requireAmount(object, "dataQuota");
    plan.dataUsed = requireAmount(object, "dataUsed");
    plan.maxDevices = requireInteger(object, "maxDevices");
    plan.dataNextResetAt = optionalDate(object, "dataNextResetAt");
    plan.expiresAt = optionalDate(object, "expiresAt");
    plan.state = requireInteger(object, "state");
    return plan;
}

std::optional<UserPlan> UserPlan::parseStored(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // split keeps empty parts, so an empty date field still counts towards the eight.
    const QStringList fields = text.split(QLatin1Char('|'));
    if (fields.size() != 8)
        return std::nullopt;
    // Only a plan in force is restored.
    if (parseInteger(fields[7], "state") != 0)
        return std::nullopt;
    // The other numbers are parsed only after the state test, so a plan not in force gives none
    // even when they are malformed.
    UserPlan plan;
    plan.type = parseInteger(fields[0], "type");
    plan.duration = parseInteger(fields[1], "duration");
    plan.dataQuota = parseInteger(fields[2], "dataQuota");
    plan.dataUsed = parseInteger(fields[3], "dataUsed");
    plan.maxDevices = parseInteger(fields[4], "maxDevices");
    plan.dataNextResetAt = parseStoredDate(fields[5]);
    plan.expiresAt = parseStoredDate(fields[6]);
    plan.state = 0;
    return plan;
}

std::optional<QDateTime> UserPlan::parseDateTime(const QString &text)
{
    const QDateTime parsed = JsonRead::parseDateTime(text);
    if (!parsed.isValid())
        return std::nullopt;
    // A time with an offset is a moment: kept (and written back) in UTC.
    return parsed.timeSpec() == Qt::OffsetFromUTC ? parsed.toUTC() : parsed;
}

QString UserPlan::formatDateTime(const QDateTime &dateTime)
{
    // Only UTC gets the "Z". parseDateTime has already turned offset times into UTC, so their
    // moment survives being stored; a text without the mark is read back as local time.
    const bool utc = dateTime.timeSpec() == Qt::UTC;
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + (utc ? QStringLiteral("Z") : QString());
}

// The order must match the indexes in parseStored. A plan of type 1 without time limit, quota, use
// or dates, for 3 devices and in force, gives "1|-1|0|0|3|null|null|0".
QString UserPlan::toString() const
{
    const auto date = [](const std::optional<QDateTime> &value) {
        return value ? formatDateTime(*value) : QStringLiteral("null");
    };
    return QStringList{QString::number(type),      QString::number(duration), QString::number(dataQuota),
                       QString::number(dataUsed),  QString::number(maxDevices), date(dataNextResetAt),
                       date(expiresAt),            QString::number(state)}
        .join(QLatin1Char('|'));
}

QString UserPlan::name() const
{
    // Indexed by type, so the order matters. A type outside 0 to 5 is shown as its number, for
    // example "7".
    static const char *const names[] = {"免費", "PRO", "PREMIUM", "流量包", "試用", "LITE"};
    if (type >= 0 && type < 6)
        return QString::fromUtf8(names[type]);
    return QString::number(type);
}
