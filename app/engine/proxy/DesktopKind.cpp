/*
 * Picks the desktop from the environment: "ubuntu:GNOME" gives gnome, as does an unset variable,
 * while one KDE entry is enough for kde.
 */
#include "proxy/DesktopKind.h"

#include <QList>
#include <QString>
#include <QStringView>

DesktopKind currentDesktop()
{
    const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    for (const QStringView name : QStringView(desktops).split(QLatin1Char(':'))) {
        if (name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return DesktopKind::kde;
    }
    return DesktopKind::gnome;
}
