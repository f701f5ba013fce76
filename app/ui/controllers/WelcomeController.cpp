/*
 * Takes the user from the welcome screen into the application. A known username leads to the login
 * screen; otherwise registering sets up the device, clears the user service and asks for the
 * account, whose inviter code helps choose the next screen. The steps run in that order behind
 * guarded pointers, as the controller can disappear while they wait.
 */
#include "controllers/WelcomeController.h"

#include "controllers/CleanController.h"
#include "controllers/SessionHandover.h"
#include "kit/LoadingDialog.h"
#include "rpc/Guards.h"
#include "rpc/RpcSession.h"
#include "rpc/UserProxy.h"
#include "runtime/Presenter.h"
#include "runtime/ServiceRegistry.h"
#include "services/UserService.h"
#include "settings/AppInfo.h"
#include "settings/SessionService.h"
#include "util/Logging.h"

#include <QPointer>

#include <exception>

namespace {

QCoro::Task<QJsonObject> askInfo()
{
    co_return co_await UserProxy::instance().info();
}

// The pointer is taken by value, so the coroutine has its own. Nobody awaits this task, so errors
// are caught and logged here.
QCoro::Task<void> runRegister(QPointer<WelcomeController> self)
{
    try {
        if (self)
            co_await self->register_();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "registration failed:" << e.what();
    }
}

} // namespace

WelcomeController::WelcomeController(QObject *parent) : QObject(parent) {}

WelcomeController *WelcomeController::find()
{
    return ServiceRegistry::instance().find<WelcomeController>();
}

void WelcomeController::showButtons()
{
    if (m_buttonsShown)
        return;
    m_buttonsShown = true;
    Q_EMIT buttonsShownChanged();
}

void WelcomeController::ready()
{
    // An empty username leaves the screen as it is. Otherwise the buttons are shown first, so they
    // are there beneath the login screen.
    if (UserService::instance().username().isEmpty())
        return;
    showButtons();
    Presenter::instance().pushNamed(QStringLiteral("/login"));
}

void WelcomeController::registerAccount()
{
    runRegister(this);
}

QCoro::Task<bool> WelcomeController::_registerUser()
{
    QPointer<WelcomeController> self(this);
    const std::optional<QJsonObject> answer = co_await RpcSession::registerDevice();
    if (!answer)
        co_return false;
    // Reset only after the device is registered, so a failed attempt leaves the user service as it
    // was.
    co_await UserService::instance().reset();
    // A missing or non-numeric field reads as 0 and so counts as an existing account.
    if (self)
        self->m_isNew = answer->value(QStringLiteral("isNew")).toInteger() > 0;
    co_return true;
}

QCoro::Task<void> WelcomeController::register_()
{
    QPointer<WelcomeController> self(this);
    QCoro::Task<bool> registering = _registerUser();
    const QString text = QString::fromUtf8(kLoading);
    const std::optional<bool> registered = co_await LoadingDialog::show(std::move(registering), text);
    // No value means the dialog ended without a result, and nothing is reported. A false result is
    // a failed registration and shows the service error.
    if (!registered)
        co_return;
    if (!*registered) {
        Presenter::instance().showServiceError();
        co_return;
    }
    // Read before the next wait, so the choice below rests on the registration just made.
    const bool isNew = self && self->m_isNew;
    // Without the account the inviter is unknown: a new account is offered
    // the inviter-code screen, where binding sorts it out.
    std::function<QCoro::Task<QJsonObject>()> ask = askInfo;
    const std::optional<QJsonObject> info = co_await api::requestGuard<QJsonObject>(ask);
    const QString inviterCode = info ? info->value(QStringLiteral("inviterCode")).toString() : QString();
    if (!self)
        co_return;
    ui::cleanController();
    // A new account with no inviter code goes to the code screen. A new account that has one goes
    // home, as does an existing account with or without a code.
    Presenter::instance().replaceAll(isNew && inviterCode.isEmpty() ? QStringLiteral("/welcome/inviter_code")
                                                                    : QStringLiteral("/home"));
}
