#include "controllers/ShopControllers.h"

#include "controllers/PlansController.h"

#include <QQmlEngine>

ShopControllers *ShopControllers::create(QQmlEngine *, QJSEngine *)
{
    return new ShopControllers;
}

PlansController *ShopControllers::plans() const
{
    PlansController *controller = PlansController::find();
    // The registry owns it, not the script that asked.
    if (controller)
        QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}
