#include "util/Guards.h"

#include "rpc/UserProxy.h"
#include "services/NodeService.h"
#include "services/ServiceRegistry.h"
#include "services/SessionService.h"
#include "services/SettingKeys.h"
#include "services/SettingService.h"
#include "services/VpnService.h"
#include "util/Logging.h"

#include <QHash>
#include <QTimer>

namespace api {

namespace {

// The permanent controllers of "/home", in the order they go.
const char *const kHomeControllers[] = {"MainController", "SettingsController", "HomeController", "ConnectController"};

QHash<QString, std::function<void()>> &removals()
{
    static QHash<QString, std::function<void()>> table;
    return table;
}

} // namespace

void registerControllerRemoval(const QString &name, std::function<void()> remove)
{
    removals().insert(name, std::move(remove));
}

void cleanController()
{
    for (const char *name : kHomeControllers) {
        if (const auto remove = removals().value(QLatin1String(name)))
            remove();
    }
}

QCoro::Task<void> sessionLogout(bool silent)
{
    co_await SettingService::instance().setUserString(QLatin1String(SettingKeys::kCurrentPlan), std::nullopt);
    co_await SessionService::instance().clearToken();
    if (auto *vpn = ServiceRegistry::instance().find<VpnService>(); vpn && !vpn->isStopped())
        co_await vpn->disconnect();
    if (auto *nodes = ServiceRegistry::instance().find<NodeService>())
        co_await nodes->setCurrent(std::nullopt);
    cleanController();
    QTimer::singleShot(0, [silent] {
        if (!silent)
            Presenter::instance().showMessage(QString::fromUtf8(kSessionExpiredText));
        Presenter::instance().replaceAll(QStringLiteral("/welcome"));
    });
}

void startSessionLogout()
{
    []() -> QCoro::Task<void> {
        try {
            co_await sessionLogout();
        } catch (const std::exception &error) {
            qCWarning(lcApp) << "logout stopped:" << error.what();
        }
    }();
}

QCoro::Task<void> logout()
{
    // The backend is told, but the local logout does not wait for it.
    []() -> QCoro::Task<void> {
        try {
            co_await UserProxy::instance().logout();
        } catch (const std::exception &error) {
            qCInfo(lcApp) << "logout at the backend failed:" << error.what();
        }
    }();
    co_await sessionLogout(true);
}

namespace {

// A coroutine of its own with the action in its frame: a capturing lambda
// coroutine would keep reading its closure, which the guard's frame owns and
// may destroy first.
QCoro::Task<bool> completes(std::function<QCoro::Task<void>()> action)
{
    co_await action();
    co_return true;
}

} // namespace

QCoro::Task<bool> sessionGuard(std::function<QCoro::Task<void>()> action)
{
    // Named, not temporaries of the co_await expression: GCC 12 destroys
    // those twice.
    std::function<QCoro::Task<bool>()> wrapped = [action] { return completes(action); };
    auto guarded = sessionGuard<bool>(wrapped);
    const auto done = co_await guarded;
    co_return done.has_value();
}

QCoro::Task<bool> requestGuard(std::function<QCoro::Task<void>()> action, bool silent)
{
    std::function<QCoro::Task<bool>()> wrapped = [action] { return completes(action); };
    auto guarded = requestGuard<bool>(wrapped, silent);
    const auto done = co_await guarded;
    co_return done.has_value();
}

} // namespace api
