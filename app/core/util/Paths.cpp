#include "util/Paths.h"

#include "util/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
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
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tiro"));
}

QString Paths::helperPath()
{
    return applicationSupportDir() + QStringLiteral("/proxy_conf_helper");
}

QString Paths::temporaryDir()
{
    return QDir::tempPath();
}
