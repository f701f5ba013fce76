/*
 * Keeps a removal function per controller name in one map held by the ServiceRegistry and runs
 * those of the home controllers in a fixed order. Other names are stored but never called.
 */
#include "controllers/CleanController.h"

#include "runtime/ServiceRegistry.h"

#include <QHash>

namespace ui {

namespace {

// The permanent controllers of "/home", in the order they go.
const char *const kHomeControllers[] = {"MainController", "SettingsController", "HomeController", "ConnectController"};

class ControllerRemovals {
public:
    QHash<QString, std::function<void()>> byName;

private:
    friend class ::ServiceRegistry;
    ControllerRemovals() = default;
};

} // namespace

void registerControllerRemoval(const QString &name, std::function<void()> remove)
{
    ServiceRegistry::instance().ensure<ControllerRemovals>().byName.insert(name, std::move(remove));
}

void cleanController()
{
    // Works on a copy, so a removal that registers another function does not disturb this run.
    const auto removals = ServiceRegistry::instance().ensure<ControllerRemovals>().byName;
    for (const char *name : kHomeControllers) {
        // An unregistered name gives an empty function, which tests false and is skipped.
        if (const auto remove = removals.value(QLatin1String(name)))
            remove();
    }
}

QCoro::Task<void> cleanControllerStep()
{
    cleanController();
    co_return;
}

} // namespace ui
