/*
 * Maps a controller's type name to two closures: one that creates the controller in the service
 * registry and one that removes it. define() fills the map at start, then the route check and the
 * route opener read it through find(). The map holds no controllers; the instances live in the
 * registry, where they are looked up by type. find() hands out pointers into the map, so
 * definitions belong before the first lookup: a later insert can move the entries.
 */
#include "main/ControllerTable.h"

#include "controllers/CleanController.h"
#include "controllers/ConnectController.h"
#include "controllers/CouponsController.h"
#include "controllers/DevicesController.h"
#include "controllers/HomeController.h"
#include "controllers/MainController.h"
#include "controllers/NetworkTestController.h"
#include "controllers/NodesController.h"
#include "controllers/OrdersController.h"
#include "controllers/PlansController.h"
#include "controllers/ProxyAppController.h"
#include "controllers/SettingsController.h"
#include "controllers/ShareController.h"
#include "controllers/SmartUrlController.h"
#include "controllers/SupportController.h"
#include "controllers/TicketController.h"
#include "controllers/TicketsController.h"
#include "controllers/WelcomeController.h"
#include "rpc/Guards.h"
#include "runtime/ServiceRegistry.h"

#include <QHash>
#include <QJSValue>

#include <memory>

namespace {

// Built on the first call, so that define() and find() share one table without depending on the
// initialisation order of globals.
QHash<QString, ControllerTable::ControllerType> &types()
{
    static QHash<QString, ControllerTable::ControllerType> table;
    return table;
}

// Route parameters and arguments are ignored, and an instance that is already registered is
// returned as it is. The permanent flag therefore counts only when the instance is made: if /plans
// has created CouponsController as non-permanent, a push of /personal/coupons, which asks for a
// permanent one, gets that same instance.
template <class T>
void defineSimple(const char *name)
{
    types().insert(QString::fromLatin1(name), ControllerTable::ControllerType{
        [](const QVariantMap &, const QVariantMap &, bool permanent) -> QObject * {
            auto &registry = ServiceRegistry::instance();
            if (T *existing = registry.find<T>())
                return existing;
            return registry.put(std::make_unique<T>(), permanent);
        },
        [] { ServiceRegistry::instance().remove<T>(); }});
}

// The home route's controllers are permanent: only logout and sign-in end them.
template <class T>
void defineHome(const char *name)
{
    // The table entry keeps its unforced removal, which leaves a permanent instance alone when the
    // page closes. The forced one is registered separately, under the same name, for the session
    // guards.
    defineSimple<T>(name);
    ui::registerControllerRemoval(QString::fromLatin1(name),
                                   [] { ServiceRegistry::instance().remove<T>(/*force=*/true); });
}

// The ticket detail's controller takes its ticket from the route parameter
// "id" and the list's reload from the route argument "runOnClose".
void defineTicket()
{
    types().insert(QStringLiteral("TicketController"), ControllerTable::ControllerType{
        [](const QVariantMap &parameters, const QVariantMap &arguments, bool permanent) -> QObject * {
            // The removal is forced because /support/tickets/detail registers its controller as
            // permanent, and an unforced one would leave it in place. Reusing the instance, as the
            // simple kind does, would show the earlier ticket under a new id.
            auto &registry = ServiceRegistry::instance();
            // A detail screen opened over another one's ends that one's controller.
            registry.remove<TicketController>(/*force=*/true);
            // Without an "id" the ticket is "0"; without "runOnClose" the callback is an undefined
            // QJSValue.
            auto controller = std::make_unique<TicketController>(
                parameters.value(QStringLiteral("id"), QStringLiteral("0")).toString(),
                arguments.value(QStringLiteral("runOnClose")).value<QJSValue>());
            return registry.put(std::move(controller), permanent);
        },
        [] { ServiceRegistry::instance().remove<TicketController>(); }});
}

// Registered as permanent, yet owned by its page: the page's disposal
// removes it (and nothing else does).
template <class T>
void definePageOwned(const char *name)
{
    defineSimple<T>(name);
    // Has to follow defineSimple(), which inserts the whole entry and would otherwise overwrite
    // this closure. The force is needed because /network_test asks for a permanent instance.
    types()[QString::fromLatin1(name)].remove = [] { ServiceRegistry::instance().remove<T>(/*force=*/true); };
}

} // namespace

// Has to run before the route check and the first push. The names must match those in the route
// table letter for letter, because the lookup is exact and case-sensitive.
void ControllerTable::define()
{
    api::setLogoutStep(api::LogoutStep::Screens, ui::cleanControllerStep);
    defineHome<MainController>("MainController");
    defineHome<SettingsController>("SettingsController");
    defineHome<HomeController>("HomeController");
    defineHome<ConnectController>("ConnectController");
    defineSimple<WelcomeController>("WelcomeController");
    defineSimple<NodesController>("NodesController");
    defineSimple<SupportController>("SupportController");
    defineSimple<TicketsController>("TicketsController");
    defineTicket();
    defineSimple<SmartUrlController>("SmartUrlController");
    defineSimple<ProxyAppController>("ProxyAppController");
    defineSimple<CouponsController>("CouponsController");
    defineSimple<PlansController>("PlansController");
    defineSimple<OrdersController>("OrdersController");
    defineSimple<DevicesController>("DevicesController");
    defineSimple<ShareController>("ShareController");
    definePageOwned<NetworkTestController>("NetworkTestController");
}

const ControllerTable::ControllerType *ControllerTable::find(const QString &name)
{
    // A lookup with operator[] would insert an empty entry for an unknown name, and the next
    // lookup would then take that name for a known one.
    const auto it = types().constFind(name);
    return it == types().constEnd() ? nullptr : &*it;
}
