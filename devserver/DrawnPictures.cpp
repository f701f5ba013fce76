#include "DrawnPictures.h"

#include <QFile>
#include <QRegularExpression>

std::optional<QByteArray> drawnPicture(const QString &name)
{
    // Plain relative names only: the request path must not reach other files.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9_-]+(/[a-z0-9_-]+)*\\.svg$"));
    if (!plain.match(name).hasMatch())
        return std::nullopt;
    QFile file(QStringLiteral(TIRO_DEVSERVER_STATIC_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
