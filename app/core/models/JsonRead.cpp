/*
 * Checks the shape of backend JSON and turns it into typed values. The member readers look a value
 * up by name and throw a JsonTypeError naming that member when its type is wrong; callers add the
 * outer path with within as the error travels outwards. Both date readers go through
 * parseDateTime, which reports failure as an invalid QDateTime: dateTime turns that into an error,
 * optionalDateTime into none.
 */
#include "models/JsonRead.h"

#include <QRegularExpression>

#include <cmath>

// The base is initialised before the members, so the message is built while both strings still
// hold their text; the moves come after.
JsonTypeError::JsonTypeError(QString member, QString expected)
    : std::runtime_error(QStringLiteral("type error: \"%1\" must be %2").arg(member, expected).toStdString()),
      m_member(std::move(member)), m_expected(std::move(expected))
{
}

// Returns a new error so that the message carries the longer path too. "port" within "[0]" gives
// "[0].port", and that within "items" gives "items[0].port".
JsonTypeError JsonTypeError::within(const QString &outer) const
{
    if (m_member.isEmpty())
        return JsonTypeError(outer, m_expected);
    // An index follows its list's name directly, without a dot.
    if (m_member.startsWith(QLatin1Char('[')))
        return JsonTypeError(outer + m_member, m_expected);
    return JsonTypeError(outer + QLatin1Char('.') + m_member, m_expected);
}

namespace JsonRead {

namespace {

// A missing member reads as undefined, an explicit null as null; the "Or" readers treat both
// alike.
bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

// 7 gives 7 both times, while 2.5 gives 0 and then 1 and is refused. The isDouble test keeps out
// texts, null and missing members.
bool isWholeNumber(const QJsonValue &value)
{
    // Qt keeps integer literals as 64-bit integers; toInteger gives its
    // fallback for fractions and out-of-range values, so two fallbacks tell.
    return value.isDouble() && value.toInteger(0) == value.toInteger(1);
}

QJsonObject object(const QJsonValue &value, const QString &what)
{
    if (!value.isObject())
        throw JsonTypeError(what, QStringLiteral("an object"));
    return value.toObject();
}

QJsonArray list(const QJsonValue &value, const QString &what)
{
    if (!value.isArray())
        throw JsonTypeError(what, QStringLiteral("a list"));
    return value.toArray();
}

qint64 integer(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (!isWholeNumber(value))
        throw JsonTypeError(name, QStringLiteral("an integer"));
    return value.toInteger();
}

qint64 integerOr(const QJsonObject &object, const QString &name, qint64 fallback)
{
    return absent(object.value(name)) ? fallback : integer(object, name);
}

qint64 number(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    // Whole numbers return here without passing through a double, which would round large ones
    // above 2^53.
    if (isWholeNumber(value))
        return value.toInteger();
    if (!value.isDouble())
        throw JsonTypeError(name, QStringLiteral("a number"));
    // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2. The range must be checked before the cast,
    // as converting an out-of-range double to an integer is undefined.
    const double truncated = std::trunc(value.toDouble());
    // 2^63 is exactly representable; everything below it fits.
    if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0)
        throw JsonTypeError(name, QStringLiteral("a number within the 64-bit range"));
    return qint64(truncated);
}

QString text(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (!value.isString())
        throw JsonTypeError(name, QStringLiteral("a text"));
    return value.toString();
}

QString textOr(const QJsonObject &object, const QString &name, const QString &fallback)
{
    return absent(object.value(name)) ? fallback : text(object, name);
}

// Stricter than optionalDateTime: a present value that is not a text still throws. An empty text
// is a value, not none.
std::optional<QString> optionalText(const QJsonObject &object, const QString &name)
{
    if (absent(object.value(name)))
        return std::nullopt;
    return text(object, name);
}

bool boolean(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (!value.isBool())
        throw JsonTypeError(name, QStringLiteral("a boolean"));
    return value.toBool();
}

bool booleanOr(const QJsonObject &object, const QString &name, bool fallback)
{
    return absent(object.value(name)) ? fallback : boolean(object, name);
}

QJsonArray array(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (!value.isArray())
        throw JsonTypeError(name, QStringLiteral("a list"));
    return value.toArray();
}

QDateTime dateTime(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    // A missing member passes this test, becomes "" and fails at the parse below; null is refused
    // here.
    if (!value.isUndefined() && !value.isString())
        throw JsonTypeError(name, QStringLiteral("a date-time text"));
    const QDateTime parsed = parseDateTime(value.toString());
    if (!parsed.isValid())
        throw JsonTypeError(name, QStringLiteral("a date-time text"));
    return parsed;
}

std::optional<QDateTime> optionalDateTime(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (!value.isString())
        return std::nullopt;
    const QDateTime parsed = parseDateTime(value.toString());
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QDateTime parseDateTime(const QString &raw)
{
    // The time parts are nested: minutes need an hour, seconds need minutes, and a zone needs at
    // least an hour. So "2026-12-16 08Z" matches but "2026-12-16Z" does not.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-(\d\d)-(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d{1,6}))?)?)?\s*(Z|z|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const auto m = pattern.match(raw.trimmed());
    if (!m.hasMatch())
        return {};
    // The pattern only counts digits; impossible dates such as 2026-02-30 are caught here.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return {};
    int ms = 0;
    // Padding and cutting to three digits gives milliseconds: "5" becomes 500, and "123456"
    // becomes 123, without rounding.
    if (m.hasCaptured(7))
        ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const int hour = m.hasCaptured(4) ? m.captured(4).toInt() : 0;
    const int minute = m.hasCaptured(5) ? m.captured(5).toInt() : 0;
    const int second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
    const QTime time(hour, minute, second, ms);
    if (!time.isValid())
        return {};
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    if (zone == QLatin1String("Z") || zone == QLatin1String("z"))
        return QDateTime(date, time, Qt::UTC);
    // "-05:30" leaves the digits "0530", so the offset is -(5 * 3600 + 30 * 60) = -19800 seconds.
    // "+08" has no minutes and gives 28800.
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    const QString digits = zone.mid(1).remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59)
        return {};
    return QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
}

} // namespace JsonRead
