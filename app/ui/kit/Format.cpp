/*
 * Forwards QML calls to the global formatters. Numbers arrive as double and are cut to whole
 * qint64 values before the call, so 1999.7 is formatted as 1999.
 */
#include "kit/Format.h"

#include "util/Formatting.h"

Format *Format::create(QQmlEngine *, QJSEngine *)
{
    return new Format;
}

QString Format::toHumanSize(double bytes, double totalBytes) const
{
    // The leading :: picks the global function; without it the name would find this method itself.
    return ::toHumanSize(qint64(bytes), qint64(totalBytes));
}

QStringList Format::toHumanParts(double milliseconds) const
{
    return ::toHumanParts(std::chrono::milliseconds(qint64(milliseconds)));
}

QString Format::toHuman(double milliseconds) const
{
    return ::toHuman(std::chrono::milliseconds(qint64(milliseconds)));
}

QString Format::toLocalString(const QDateTime &dateTime) const
{
    return ::toLocalString(dateTime);
}

QString Format::toCurrency(double hundredths) const
{
    return ::toCurrency(qint64(hundredths));
}

QString Format::s2Y(double hundredths) const
{
    return ::s2Y(qint64(hundredths));
}

QString Format::s2YText(const QString &hundredths) const
{
    return ::s2Y(hundredths);
}
