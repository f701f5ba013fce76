#include "main/ControllerTable.h"

#include "controllers/CleanController.h"
#include "controllers/ConnectController.h"
#include "controllers/HomeController.h"
#include "controllers/MainController.h"
#include "controllers/NodesController.h"
#include "controllers/SettingsController.h"
#include "controllers/WelcomeController.h"
#include "main/Navigator.h"
#include "rpc/Guards.h"

namespace {

template <class T>
void defineSimple(const char *name)
{
    Navigator::defineController<T>(QString::fromLatin1(name),
                                   [](const QVariantMap &, const QVariantMap &) { return std::make_unique<T>(); });
}

// The home route's controllers are permanent: only logout and sign-in end them.
template <class T>
void defineHome(const char *name)
{
    defineSimple<T>(name);
    ui::registerControllerRemoval(QString::fromLatin1(name),
                                   [] { ServiceRegistry::instance().remove<T>(/*force=*/true); });
}

} // namespace

void ControllerTable::define()
{
    api::setLogoutStep(api::LogoutStep::Screens, ui::cleanControllerStep);
    defineHome<MainController>("MainController");
    defineHome<SettingsController>("SettingsController");
    defineHome<HomeController>("HomeController");
    defineHome<ConnectController>("ConnectController");
    defineSimple<WelcomeController>("WelcomeController");
    defineSimple<NodesController>("NodesController");
}
