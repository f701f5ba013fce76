/*
 * Moves the app from one account to the one in a backend answer. Disconnecting and resetting are
 * awaited in that order, so the old connection is down before its account is cleared. The
 * remaining service calls are started without waiting, and navigation comes last.
 */
#include "controllers/SessionHandover.h"

#include "controllers/CleanController.h"
#include "rpc/UserProxy.h"
#include "runtime/Presenter.h"
#include "runtime/ServiceRegistry.h"
#include "services/NodeService.h"
#include "services/UserService.h"
#include "services/VpnService.h"
#include "settings/SessionService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Logging.h"

#include <exception>

namespace account {
namespace {

// Steps nobody waits for still must not let a failure escape.
QCoro::Task<void> quietly(QCoro::Task<void> task, const char *what)
{
    // A QCoro task runs without being awaited, so callers may drop the returned one. The label is
    // kept as a bare pointer and must outlive the task; string literals do.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcApp) << what << "failed:" << e.what();
    }
}

QCoro::Task<void> refreshFromInfo()
{
    const QJsonObject info = co_await UserProxy::instance().info();
    co_await UserService::instance().update(info.toVariantMap());
}

QCoro::Task<void> refreshItself()
{
    co_await UserService::instance().updateInfo();
}

} // namespace

// A failure while disconnecting or resetting reaches the caller and stops the hand-over there.
// Failures in the steps wrapped by quietly are just logged.
QCoro::Task<void> handOverSession(QJsonObject answer, Refresh refresh, QPointer<QObject> screen, QString successText)
{
    if (auto *vpn = ServiceRegistry::instance().find<VpnService>(); vpn && !vpn->isStopped())
        co_await vpn->disconnect();

    co_await UserService::instance().reset();
    quietly(NodeService::instance().setCurrent(std::nullopt), "returning to the smart line");

    const QJsonValue id = answer.value(QStringLiteral("id"));
    // A numeric id is passed on; a missing id or one sent as text becomes nullopt.
    const std::optional<qint64> userId = id.isDouble() ? std::optional<qint64>(id.toInteger()) : std::nullopt;
    quietly(SessionService::instance().setToken(answer.value(QStringLiteral("token")).toString(), userId),
            "storing the session");

    if (refresh == Refresh::Info)
        quietly(refreshFromInfo(), "loading the account");
    else
        quietly(refreshItself(), "refreshing the account");

    if (!successText.isEmpty())
        Presenter::instance().showMessage(successText);

    // With the screen gone the session is still switched, but the user is not pulled away from the
    // current page.
    if (!screen)
        co_return;
    ui::cleanController();
    Presenter::instance().replaceAll(QStringLiteral("/home"));
}

} // namespace account
