#include "main/RouteOpener.h"

#include "main/ControllerTable.h"
#include "main/Routes.h"

#include <QFile>
#include <QUrlQuery>

namespace {

// A controller is given to its screen under its type name, lower-cased first.
QString propertyNameFor(const QString &typeName)
{
    // "HomeController" becomes "homeController". The name must not be empty, since its first
    // character is accessed; open() passes only names found in the controller table.
    QString name = typeName;
    name[0] = name[0].toLower();
    return name;
}

} // namespace

QString RouteOpener::pageFile(const QString &page)
{
    return QStringLiteral("pages/%1.qml").arg(page);
}

bool RouteOpener::pageExists(const QString &page)
{
    return QFile::exists(QStringLiteral(":/qt/qml/Tiro/") + pageFile(page));
}

OpenedRoute RouteOpener::open(const QString &name, const QVariantMap &arguments)
{
    const Route &route = Routes::find(name);
    QVariantMap parameters;
    // "/support/tickets/detail?id=7" gives the parameter id = "7". Without a question mark the
    // section is empty and so is the map; for a repeated key the last value stays.
    for (const auto &[key, value] : QUrlQuery(name.section(QLatin1Char('?'), 1)).queryItems(QUrl::FullyDecoded))
        parameters.insert(key, value);

    OpenedRoute opened;
    opened.name = route.path;
    opened.file = pageFile(route.page);
    opened.properties = route.pageProperties;
    // These inserts come after the route's fixed properties and replace any of the same name.
    opened.properties.insert(QStringLiteral("routeName"), route.path);
    opened.properties.insert(QStringLiteral("parameters"), parameters);
    opened.properties.insert(QStringLiteral("arguments"), arguments);
    opened.properties.insert(QStringLiteral("pageName"), route.page);
    for (const QString &controller : route.controllers) {
        const ControllerTable::ControllerType *type = ControllerTable::find(controller);
        if (!type)
            continue;  // a development run refuses such a table at start
        QObject *instance = type->create(parameters, arguments, route.permanentControllers);
        opened.properties.insert(propertyNameFor(controller), QVariant::fromValue(instance));
        opened.removeControllers.push_back(type->remove);
    }
    return opened;
}
