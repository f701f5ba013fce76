/*
 * Turns byte counts, durations, times and amounts in hundredths into display text. The functions
 * keep no state apart from a fixed US locale, and toHuman() joins what toHumanParts() returns.
 * Sizes are cut to whole megabytes first, and a given total also shapes the gigabyte text.
 */
#include "util/Formatting.h"

#include <QLocale>

#include <cmath>

namespace {

constexpr qint64 kMegabyte = 1048576;

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

QString toHumanSize(qint64 bytes, qint64 totalBytes)
{
    qint64 megabytes = bytes / kMegabyte;
    const qint64 totalMegabytes = totalBytes / kMegabyte;
    if (megabytes < 1024)
        return QStringLiteral("%1MB").arg(megabytes);
    // Less than one MB left counts as the next whole MB.
    if (bytes < totalBytes && totalBytes - bytes < kMegabyte)
        ++megabytes;
    double gigabytes = double(megabytes) / 1024.0;
    if (gigabytes >= 1000)
        return QStringLiteral("%1GB").arg(megabytes / 1024);
    // No total, or one under 1 MB: 2048 MB gives "2GB" and 1536 MB gives "1.5GB".
    if (totalMegabytes == 0) {
        QString text = oneDecimal(gigabytes);
        if (text.endsWith(QLatin1String(".0")))
            text.chop(2);
        return text + QStringLiteral("GB");
    }
    // Rounding must not make a used amount look like the whole total.
    if (megabytes < totalMegabytes && oneDecimal(gigabytes) == oneDecimal(double(totalMegabytes) / 1024.0))
        gigabytes -= 0.04903;
    // With 10239 of 10240 MB used, 9.999 would print as the total's "10.0"; the subtraction makes
    // it 9.94999, which prints as "9.9".
    return oneDecimal(gigabytes) + QStringLiteral("GB");
}

// Fractions are dropped: 47 hours give 1 day, 59 minutes 59 seconds give 59 minutes, and 30
// seconds give 0 minutes.
QStringList toHumanParts(std::chrono::milliseconds duration)
{
    using namespace std::chrono;
    const auto days = duration_cast<hours>(duration).count() / 24;
    if (days >= 1)
        return {QString::number(days), QStringLiteral("天")};
    if (duration < hours(1))
        return {QString::number(duration_cast<minutes>(duration).count()), QStringLiteral("分鐘")};
    return {QString::number(duration_cast<hours>(duration).count()), QStringLiteral("小時")};
}

QString toHuman(std::chrono::milliseconds duration)
{
    return toHumanParts(duration).join(QString());
}

QString toLocalString(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().toString(QLatin1String(kDateFormat));
}

QString toCurrency(qint64 hundredths)
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toCurrencyString(double(hundredths) / 100.0, QStringLiteral("$"), 2);
}

QString s2Y(qint64 hundredths)
{
    return QString::number(double(hundredths) / 100.0, 'f', 2);
}

QString s2Y(const QString &hundredths)
{
    // Text that is no number converts to 0. Halves round away from zero: "1050" gives "11".
    return QString::number(std::llround(hundredths.trimmed().toDouble() / 100.0));
}
