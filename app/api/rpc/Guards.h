#pragma once

#include "http/TransportError.h"
#include "rpc/JrpcError.h"
#include "runtime/Presenter.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

// What a failed backend call looks like to the user, and when a session ends.
namespace api {

inline constexpr qint64 kSessionExpired = -401;
inline constexpr char kSessionExpiredText[] = "登錄已失效";

// What a logout clears after the session itself, in this order. The layers
// above register their own step: the domain services the connection and the
// chosen node, the screens their controllers.
enum class LogoutStep { Connection, Node, Screens };
// Sets the step (another call for the same step replaces it).
void setLogoutStep(LogoutStep step, std::function<QCoro::Task<void>()> run);

// Logs out locally: forgets the stored current plan and the token, then runs
// the registered steps in order, then (in a later turn of the loop) says
// "登錄已失效" unless silent and shows "/welcome" alone. Each step waits for
// the one before; a failing step ends it there.
QCoro::Task<void> sessionLogout(bool silent = false);

// The side menu's logout: tells the backend without waiting, then logs out
// silently.
QCoro::Task<void> logout();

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
    } catch (const std::runtime_error &) {
        // A malformed answer (a record that cannot be built from it).
        if (!silent)
            Presenter::instance().showServiceError();
    }
    co_return value;
}

// For actions without a value: true when the action completed.
QCoro::Task<bool> requestGuard(std::function<QCoro::Task<void>()> action, bool silent = false);

} // namespace api
