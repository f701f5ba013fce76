#pragma once

#include <QString>

#include <exception>

// The transport's diagnostic log (category "zodevad").
struct ZodevadLogger {
    static void log(const QString &message);
    static void log(const QString &message, const QString &error);
    static void log(const QString &message, const std::exception &error);
};
