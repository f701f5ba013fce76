#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

// Puts the proxy-settings helper shipped in the resource folder where the
// client runs it, through the installer beside it, when it is missing or
// differs from the shipped one (an update brings new modes of the helper;
// an old one would refuse them). Header only: the host program, which links
// none of the application's libraries, uses it too.
namespace HelperInstall {

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the installed helper is missing or not the shipped one.
inline bool needed(const QString &resourceDir, const QString &installed)
{
    const QByteArray shipped = contents(resourceDir + QStringLiteral("/proxy_conf_helper"));
    return !QFile::exists(installed) || (!shipped.isEmpty() && contents(installed) != shipped);
}

// Runs the installer when needed; true when the helper is in place after it.
inline bool ensure(const QString &resourceDir, const QString &installed)
{
    if (!needed(resourceDir, installed))
        return true;
    // The path goes as its own argument: no shell ever parses it.
    QProcess::execute(QStringLiteral("sh"), {resourceDir + QStringLiteral("/install_helper.sh")});
    return QFile::exists(installed);
}

} // namespace HelperInstall
