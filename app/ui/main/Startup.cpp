#include "main/Startup.h"

#include "main/AppPresenter.h"
#include "main/SystemTrayService.h"
#include "main/TiroApp.h"
#include "rpc/TiroDio.h"
#include "runtime/PlatformChannelService.h"
#include "runtime/Presenter.h"
#include "runtime/ServiceRegistry.h"
#include "services/NodeService.h"
#include "services/PingService.h"
#include "services/UserService.h"
#include "services/VpnService.h"
#include "settings/SessionService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Logging.h"

QCoro::Task<void> Startup::initServices()
{
    qCInfo(lcApp) << "starting services ...";
    auto &registry = ServiceRegistry::instance();
    registry.put(std::make_unique<PlatformChannelService>());
    auto *settings = registry.put(co_await SettingService::init());
    TiroApp::servePreload();
    registry.put(SessionService::init(*settings));
    registry.put(UserService::init());
    registry.put(NodeService::init());
    TiroApp::servePreload();
    registry.put(std::make_unique<VpnService>());
    registry.put(std::make_unique<PingService>());
    TiroApp::servePreload();
    registry.put(std::make_unique<SystemTrayService>(nullptr));
    TiroApp::servePreload();
    cleanCachedSP();
    qCInfo(lcApp) << "all services started.";
}

QCoro::Task<void> Startup::cleanCachedSP()
{
    auto &settings = SettingService::instance();
    co_await settings.setString(QLatin1String(SettingKeys::kObsoleteCachedApi), std::nullopt);
    co_await settings.setString(QLatin1String(SettingKeys::kObsoleteCachedApiIp), std::nullopt);
    co_await settings.setString(QLatin1String(SettingKeys::kObsoletePlainNodeIconUri), std::nullopt);
}

QCoro::Task<void> Startup::main()
{
    // The UI binding first: its screens compile while the services start.
    TiroApp::preload();
    co_await initServices();
    co_await TiroDio::instance().init();
    TiroApp::servePreload();
    // Messages, dialogs and navigation of the services go to the window.
    Presenter::install(std::make_unique<AppPresenter>());
    TiroApp::start();
}
