#pragma once

#include "kit/Navigator.h"

#include <QString>
#include <QVariantMap>

// The route table's side of a push: the screen of the route, its route
// parameters and its controllers registered.
namespace RouteOpener {

// The page's QML file in the module ("pages/StartupPage.qml").
QString pageFile(const QString &page);
// Whether the module holds the page's QML file.
bool pageExists(const QString &page);
// What pushing the name (a route path with an optional query) opens; unknown
// names open the start-up route.
OpenedRoute open(const QString &name, const QVariantMap &arguments);

} // namespace RouteOpener
