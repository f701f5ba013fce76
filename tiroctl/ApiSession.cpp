/*
 * Brings a terminal command to the point where it can use the backend services. start() routes
 * messages to standard error, awaits the RPC session, then puts the services in the process-wide
 * registry and makes sure a device id and a login exist. A command awaits it before it touches a
 * service through instance().
 */
#include "ApiSession.h"

#include "rpc/RpcSession.h"
#include "rpc/UserProxy.h"
#include "runtime/Presenter.h"
#include "runtime/ServiceRegistry.h"
#include "services/NodeService.h"
#include "services/PingService.h"
#include "services/UserService.h"
#include "services/VpnService.h"
#include "settings/AppInfo.h"
#include "settings/SessionService.h"

#include <QJsonObject>

#include <cstdio>
#include <stdexcept>

namespace {

// The services' user-facing side on a terminal.
class ConsolePresenter : public Presenter {
public:
    void showMessage(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    QCoro::Task<std::optional<bool>> alert(AlertRequest request) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(request.title), qPrintable(request.text));
        // No one can answer a dialog here, so the alert returns at once without a choice.
        co_return std::nullopt;
    }
};

} // namespace

namespace ApiSession {

void installConsolePresenter()
{
    Presenter::install(std::make_unique<ConsolePresenter>());
}

QCoro::Task<void> start()
{
    installConsolePresenter();
    co_await RpcSession::start();
    auto &registry = ServiceRegistry::instance();
    registry.put(UserService::init());
    registry.put(NodeService::init());
    registry.put(std::make_unique<VpnService>());
    registry.put(std::make_unique<PingService>());

    co_await RpcSession::ensureUdid();
    if (!SessionService::instance().isLogged()) {
        // Reached only without a stored login; an empty answer ends start() with an exception, so
        // the caller's command does not go on.
        if (!co_await RpcSession::registerDevice())
            throw std::runtime_error("this device has no id");
        std::fprintf(stderr, "registered as user %lld\n", static_cast<long long>(SessionService::instance().id()));
    }
}

} // namespace ApiSession
