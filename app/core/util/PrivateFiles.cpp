/*
 * Creates folders and database files with access for their owner only, and narrows those that
 * already exist.
 */
#include "util/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

namespace PrivateFiles {

bool makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, kOwnerFolder);
    return true;
}

void prepareDatabase(const QString &path)
{
    const QFileInfo info(path);
    makeFolder(info.absolutePath());
    // O_EXCL: never follow or take over a file someone else put there meanwhile.
    const QByteArray name = QFile::encodeName(path);
    // The mode is set by the creating call itself, so the file is at no moment wider than 0600.
    // When the file exists the call fails, which is fine: the loop below narrows it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // For "a.db" this also finds "a.db-wal" and "a.db.old".
    const QStringList related =
        QDir(info.absolutePath()).entryList({info.fileName(), info.fileName() + QStringLiteral("*")}, QDir::Files);
    for (const QString &file : related)
        QFile::setPermissions(info.absolutePath() + QLatin1Char('/') + file, kOwnerFile);
}

} // namespace PrivateFiles
