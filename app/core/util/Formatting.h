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
