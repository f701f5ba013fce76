#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QUuid>

namespace test {

bool waitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

QString freshDir(const QString &name)
{
    const QString dir = qEnvironmentVariable("HOME") + QStringLiteral("/") + name + QStringLiteral("-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(dir);
    return dir;
}

QString sourceDir()
{
    return qEnvironmentVariable("TIRO_SOURCE_DIR");
}

QString binaryDir()
{
    return qEnvironmentVariable("TIRO_BINARY_DIR");
}

} // namespace test
