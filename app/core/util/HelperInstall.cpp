#include "util/HelperInstall.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <optional>

namespace {

std::optional<QByteArray> digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

} // namespace

HelperInstall::Result HelperInstall::ensureCurrent(const QString &resourceDir, const QString &target)
{
    const std::optional<QByteArray> shipped = digest(resourceDir + QStringLiteral("/proxy_conf_helper"));
    const std::optional<QByteArray> installed = digest(target);
    // Without a shipped copy there is nothing to compare with or install.
    if (!shipped)
        return installed ? Result::Current : Result::Failed;
    if (installed == shipped)
        return Result::Current;
    // The path goes as its own argument: no shell ever parses it.
    const int code = QProcess::execute(QStringLiteral("/bin/sh"),
                                       {resourceDir + QStringLiteral("/install_helper.sh"), target});
    return code == 0 && digest(target) == shipped ? Result::Installed : Result::Failed;
}
