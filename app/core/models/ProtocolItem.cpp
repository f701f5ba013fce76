/*
 * Loads an agreement text from the Qt resources and turns its JSON array into sections, failing as
 * a whole on a bad one.
 */
#include "models/ProtocolItem.h"

#include "models/JsonRead.h"

#include <QFile>
#include <QJsonDocument>

#include <stdexcept>

QList<ProtocolItem> ProtocolItem::readAsset(const QString &path)
{
    // "assets/text/a.json" becomes ":/assets/text/a.json"; a path already starting with ":" is
    // used unchanged.
    const QString resource = path.startsWith(QLatin1Char(':')) ? path : QStringLiteral(":/") + path;
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no agreement text at " + path.toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw std::runtime_error("agreement text at " + path.toStdString() + " is not a JSON array");
    // JsonTypeError derives from std::runtime_error, so one catch covers these failures and those
    // above.
    return JsonRead::mapList(document.array(), [](const QJsonValue &value) {
        using namespace JsonRead;
        const QJsonObject o = object(value, QStringLiteral("section"));
        return ProtocolItem{textOr(o, QStringLiteral("title"), QString()), textOr(o, QStringLiteral("content"), QString())};
    });
}
