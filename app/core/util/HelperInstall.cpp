#include "util/HelperInstall.h"

#include <QFile>
#include <QProcess>

namespace {

// Whether the installed helper is byte for byte the shipped one: sizes first,
// then block by block, stopping at the first difference. Cheaper at every
// start than hashing both files whole.
bool sameContents(const QString &shippedPath, const QString &installedPath)
{
    QFile shipped(shippedPath);
    QFile installed(installedPath);
    if (!shipped.open(QIODevice::ReadOnly) || !installed.open(QIODevice::ReadOnly))
        return false;
    if (shipped.size() != installed.size())
        return false;
    constexpr qint64 kBlock = 256 * 1024;
    while (!shipped.atEnd()) {
        const QByteArray a = shipped.read(kBlock);
        const QByteArray b = installed.read(kBlock);
        if (a.isEmpty() || a != b)
            return false;
    }
    return installed.atEnd();
}

} // namespace

HelperInstall::Result HelperInstall::ensureCurrent(const QString &resourceDir, const QString &target)
{
    const QString shipped = resourceDir + QStringLiteral("/proxy_conf_helper");
    // Without a shipped copy there is nothing to compare with or install.
    if (!QFile::exists(shipped))
        return QFile::exists(target) ? Result::Current : Result::Failed;
    if (sameContents(shipped, target))
        return Result::Current;
    // The path goes as its own argument: no shell ever parses it.
    const int code = QProcess::execute(QStringLiteral("/bin/sh"),
                                       {resourceDir + QStringLiteral("/install_helper.sh"), target});
    return code == 0 && sameContents(shipped, target) ? Result::Installed : Result::Failed;
}
