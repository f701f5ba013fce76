/*
 * Writes transport messages at info level without quotes; the exception overload hands its what()
 * text, read as UTF-8, to the two-string one.
 */
#include "zodevad/ZodevadLogger.h"

#include "util/Logging.h"

void ZodevadLogger::log(const QString &message)
{
    qCInfo(lcZodevad).noquote() << message;
}

void ZodevadLogger::log(const QString &message, const QString &error)
{
    qCInfo(lcZodevad).noquote() << message << error;
}

void ZodevadLogger::log(const QString &message, const std::exception &error)
{
    log(message, QString::fromUtf8(error.what()));
}
