#include "rpc/Guards.h"

#include "rpc/UserProxy.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SessionService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Logging.h"

#include <QTimer>

#include <array>

namespace api {

namespace {

// The registered logout steps, by LogoutStep.
class LogoutSteps {
public:
    std::array<std::function<QCoro::Task<void>()>, 3> steps;

private:
    friend class ::ServiceRegistry;
    LogoutSteps() = default;
};

} // namespace

void setLogoutStep(LogoutStep step, std::function<QCoro::Task<void>()> run)
{
    ServiceRegistry::instance().ensure<LogoutSteps>().steps.at(static_cast<std::size_t>(step)) = std::move(run);
}

QCoro::Task<void> sessionLogout(bool silent)
{
    co_await SettingService::instance().setUserString(QLatin1String(SettingKeys::kCurrentPlan), std::nullopt);
    co_await SessionService::instance().clearToken();
    // A copy: a step may register steps again while it runs.
    const auto steps = ServiceRegistry::instance().ensure<LogoutSteps>().steps;
    for (const auto &step : steps) {
        if (step)
            co_await step();
    }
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
