/*
 * Gives tests an event loop wait with a time limit and private folders to work in. The folders
 * from freshDir() lie under HOME, so the private home has to be set before they are made.
 */
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace test {

bool waitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The predicate is checked before the deadline, so it runs at least once even with a timeout
    // of 0.
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool waitForQueuedWork(int timeoutMs)
{
    // Shared with the timer, which may still fire after this function has timed out and returned.
    auto turned = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [turned] { *turned = true; });
    return waitUntil([turned] { return *turned; }, timeoutMs);
}

QString freshDir(const QString &name)
{
    const QString dir = qEnvironmentVariable("HOME") + QStringLiteral("/") + name + QStringLiteral("-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(dir);
    return dir;
}

QString usePrivateHome()
{
    // Static, so that repeated calls return the same folder and it lasts until the process exits.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tiro-test-XXXXXX"));
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    const QString runtime = QString::fromUtf8(root + "/runtime");
    QDir().mkpath(runtime);
    // The XDG runtime folder must be accessible to its owner only.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return home.path();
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
