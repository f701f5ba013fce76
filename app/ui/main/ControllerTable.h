#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// How each screen controller named in the route table is made, and how the
// session guards remove the home screen's controllers.
namespace ControllerTable {

// How a route's controller comes into being and goes away.
struct ControllerType {
    // Registers the controller for the route arguments (keeping one that is
    // registered already) and returns it.
    std::function<QObject *(const QVariantMap &parameters, const QVariantMap &arguments, bool permanent)> create;
    // Removes it unless it is permanent.
    std::function<void()> remove;
};

void define();
// The controller of that name; null for a name the table does not know.
const ControllerType *find(const QString &name);

} // namespace ControllerTable
