/*
 * Works out the folder paths the program uses from the platform's standard locations, one
 * environment variable and the place of the running program. Asking for the support or runtime
 * folder also creates it and narrows it to its owner, so those calls touch the disk. The path
 * comes back even when the folder could not be made.
 */
#include "util/Paths.h"

#include "BuildConfig.h"
#include "util/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString Paths::applicationSupportDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tiro");
    PrivateFiles::makeFolder(dir);
    return dir;
}

QString Paths::resourceDir()
{
    const QString fromEnv = qEnvironmentVariable("TIRO_RESOURCE_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    // Joined as text and tidied by cleanPath without a look at the disk, so the folder need not
    // exist.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QLatin1String(BuildConfig::kLibexecFromBin.data(), BuildConfig::kLibexecFromBin.size()));
}

QString Paths::helperPath()
{
    return applicationSupportDir() + QStringLiteral("/proxy_conf_helper");
}

QString Paths::temporaryDir()
{
    return QDir::tempPath();
}

QString Paths::runtimeDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/tiro");
    if (QDir().mkpath(dir))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}
