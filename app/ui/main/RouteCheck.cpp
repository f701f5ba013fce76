/*
 * Compares routes with the pages and controllers that exist and describes what is missing.
 * faults() only asks the two lookup functions it is given, so it works on any table; verify()
 * supplies the application's own and turns faults into log lines and an exception.
 */
#include "main/RouteCheck.h"

#include "main/ControllerTable.h"
#include "main/RouteOpener.h"
#include "util/Logging.h"

#include <stdexcept>

QStringList RouteCheck::faults(const std::vector<Route> &routes, const Lookup &lookup)
{
    QStringList found;
    for (const Route &route : routes) {
        QStringList missing;
        if (!lookup.pageExists(route.page))
            missing.append(QStringLiteral("page ") + route.page);
        for (const QString &controller : route.controllers) {
            if (!lookup.controllerExists(controller))
                missing.append(QStringLiteral("controller ") + controller);
        }
        // A route /x lacking both page P and controller C gives one line: "/x has no page P, no
        // controller C".
        if (!missing.isEmpty())
            found.append(QStringLiteral("%1 has no %2").arg(route.path, missing.join(QStringLiteral(", no "))));
    }
    return found;
}

void RouteCheck::verify()
{
    // Relies on ControllerTable::define() having run; with an empty table, all named controllers
    // would count as missing.
    const Lookup lookup{&RouteOpener::pageExists,
                        [](const QString &controller) { return ControllerTable::find(controller) != nullptr; }};
    const QStringList found = faults(Routes::table(), lookup);
    if (found.isEmpty())
        return;
    for (const QString &fault : found)
        qCCritical(lcApp).noquote() << "route table:" << fault;
    throw std::runtime_error(("the route table is not sound: " + found.join(QStringLiteral("; "))).toStdString());
}
