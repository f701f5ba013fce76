#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>

// Traffic sizes, durations and date-times as the screens show them.

// Used traffic as "512MB" or "1.5GB"; with a total, an amount just under
// the total never reads as equal to it.
QString toHumanSize(qint64 bytes, qint64 totalBytes = 0);

// The largest fitting unit: {"3", "天"}, {"5", "小時"} or {"42", "分鐘"}.
QStringList toHumanParts(std::chrono::milliseconds duration);
// The two parts joined: "3天".
QString toHuman(std::chrono::milliseconds duration);

inline constexpr char kDateFormat[] = "yyyy-MM-dd HH:mm:ss";
// Local time in kDateFormat.
QString toLocalString(const QDateTime &dateTime);

// Money in hundredths of the currency unit, in the "en_US" simple currency
// format: 1990 gives "$19.90".
QString toCurrency(qint64 hundredths);
// Hundredths as units with two decimals: 1990 gives "19.90".
QString s2Y(qint64 hundredths);
// A decimal text of hundredths as whole units, rounded: "1000" gives "10".
QString s2Y(const QString &hundredths);
