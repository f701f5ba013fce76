#pragma once

#include "main/Routes.h"

#include <QStringList>

#include <functional>
#include <vector>

// Development runs refuse to start with a route that would open no screen:
// every route has its screen and its controllers.
namespace RouteCheck {

struct Lookup {
    std::function<bool(const QString &page)> pageExists;
    std::function<bool(const QString &controller)> controllerExists;
};

// One line per fault, none when the table is sound.
QStringList faults(const std::vector<Route> &routes, const Lookup &lookup);
// Checks the application's own table; throws std::runtime_error naming the faults.
void verify();

} // namespace RouteCheck
