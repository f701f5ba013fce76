#include "main/RouteCheck.h"

#include "main/ControllerTable.h"
#include "main/RouteOpener.h"
#include "util/Logging.h"

#include <stdexcept>

QStringList RouteCheck::faults(const std::vector<Route> &routes, const QStringList &screensToCome,
                               const Lookup &lookup)
{
    QStringList found;
    QStringList paths;
    for (const Route &route : routes) {
        paths.append(route.path);
        QStringList missing;
        if (!lookup.pageExists(route.page))
            missing.append(QStringLiteral("page ") + route.page);
        for (const QString &controller : route.controllers) {
            if (!lookup.controllerExists(controller))
                missing.append(QStringLiteral("controller ") + controller);
        }
        const bool toCome = screensToCome.contains(route.path);
        if (!toCome && !missing.isEmpty())
            found.append(QStringLiteral("%1 has no %2").arg(route.path, missing.join(QStringLiteral(", no "))));
        else if (toCome && missing.isEmpty())
            found.append(QStringLiteral("%1 has its screen: take it off the screens to come").arg(route.path));
    }
    for (const QString &path : screensToCome) {
        if (!paths.contains(path))
            found.append(QStringLiteral("%1 is among the screens to come but is no route").arg(path));
    }
    return found;
}

void RouteCheck::verify()
{
    const Lookup lookup{&RouteOpener::pageExists,
                        [](const QString &controller) { return ControllerTable::find(controller) != nullptr; }};
    const QStringList found = faults(Routes::table(), Routes::screensToCome(), lookup);
    if (found.isEmpty())
        return;
    for (const QString &fault : found)
        qCCritical(lcApp).noquote() << "route table:" << fault;
    throw std::runtime_error(("the route table is not sound: " + found.join(QStringLiteral("; "))).toStdString());
}
