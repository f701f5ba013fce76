#pragma once

#include "main/Routes.h"

#include <QStringList>

#include <functional>
#include <vector>

// Development runs refuse to start with a route that would silently show the
// placeholder: every route has its screen and controllers unless it is on the
// list of screens to come, and that list names only routes still without them.
namespace RouteCheck {

struct Lookup {
    std::function<bool(const QString &page)> pageExists;
    std::function<bool(const QString &controller)> controllerExists;
};

// One line per fault, none when the table is sound.
QStringList faults(const std::vector<Route> &routes, const QStringList &screensToCome, const Lookup &lookup);
// Checks the application's own table; throws std::runtime_error naming the faults.
void verify();

} // namespace RouteCheck
