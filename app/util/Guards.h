#pragma once

#include "rpc/JrpcError.h"
#include "services/Presenter.h"
#include "zodevad/TransportError.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// What a failed backend call looks like to the user, and when a session ends.
namespace api {

inline constexpr qint64 kSessionExpired = -401;
inline constexpr char kSessionExpiredText[] = "登錄已失效";

// Logs out locally: forgets the stored current plan and the token, drops the
// connection and the chosen node, removes the home controllers, then (in a
// later turn of the loop) says "登錄已失效" unless silent and shows "/welcome"
// alone. Each step waits for the one before; a failing step ends it there.
QCoro::Task<void> sessionLogout(bool silent = false);

// The side menu's logout: tells the backend without waiting, then logs out
// silently.
QCoro::Task<void> logout();

// Removes MainController, SettingsController, HomeController and
// ConnectController (in this order) from the registry where registered.
void cleanController();
// The screens that own those four controllers say how each one is removed;
// name is one of the four type names above. Another call for the same name
// replaces the earlier function.
void registerControllerRemoval(const QString &name, std::function<void()> remove);

// Starts sessionLogout() without waiting for it.
void startSessionLogout();

// The action's value; none after a session expiry (-401), which starts a
// logout. Every other failure passes through.
template <typename T>
QCoro::Task<std::optional<T>> sessionGuard(std::function<QCoro::Task<T>()> action)
{
    // The value is taken out of the try block: returning from inside it makes
    // GCC 12 destroy the coroutine's parameters twice.
    std::optional<T> value;
    try {
        value.emplace(co_await action());
    } catch (const JrpcError &error) {
        if (error.code() != kSessionExpired)
            throw;
        startSessionLogout();
    }
    co_return value;
}

// For actions without a value: true when the action completed.
QCoro::Task<bool> sessionGuard(std::function<QCoro::Task<void>()> action);

// The action's value; none after a backend or network failure, which is told
// to the user unless silent. Every other failure passes through. Does not log
// out on -401 (nest sessionGuard inside for that).
template <typename T>
QCoro::Task<std::optional<T>> requestGuard(std::function<QCoro::Task<T>()> action, bool silent = false)
{
    std::optional<T> value;
    try {
        value.emplace(co_await action());
    } catch (const JrpcError &) {
        if (!silent)
            Presenter::instance().showServiceError();
    } catch (const TransportError &) {
        if (!silent)
            Presenter::instance().showNetworkError();
    }
    co_return value;
}

// For actions without a value: true when the action completed.
QCoro::Task<bool> requestGuard(std::function<QCoro::Task<void>()> action, bool silent = false);

} // namespace api
