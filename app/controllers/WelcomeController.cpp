/*
 * Drives the welcome screen from the first buttons to a registered account. registerAccount()
 * starts register_() in the background, which runs _registerUser() behind a loading dialog, then
 * asks for the account and chooses the next screen. The controller may be destroyed during any
 * wait, so register_() follows itself through a QPointer and checks it before touching members or
 * navigating.
 */
#include "controllers/WelcomeController.h"

#include "controllers/SessionHandover.h"
#include "kit/LoadingDialog.h"
#include "rpc/UserProxy.h"
#include "services/Presenter.h"
#include "services/ServiceRegistry.h"
#include "services/SessionService.h"
#include "services/UserService.h"
#include "util/AppInfo.h"
#include "util/Checker.h"
#include "util/Guards.h"
#include "util/Logging.h"

#include <QPointer>

#include <exception>

namespace {

QCoro::Task<QJsonObject> askInfo()
{
    co_return co_await UserProxy::instance().info();
}

// Catches everything derived from std::exception, because registerAccount() drops the task and
// nobody else would see a failure. The QPointer is taken by value so that it lives as long as the
// coroutine.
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
    // Without a known user name nothing happens here; otherwise the login screen is opened on top
    // of this one.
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
    // Registration needs a device id first; without one the result is false, which register_()
    // shows as a service error.
    if (!co_await account::ensureUdid())
        co_return false;
    const QString ex = co_await Checker::instance().check();
    const QJsonObject answer = co_await UserProxy::instance().register_(ex, AppInfo::_instance().x86);
    const QJsonValue id = answer.value(QStringLiteral("id"));
    // An id that is not a JSON number is passed on as no id instead of 0.
    const std::optional<qint64> userId = id.isDouble() ? std::optional<qint64>(id.toInteger()) : std::nullopt;
    co_await SessionService::instance().setToken(answer.value(QStringLiteral("token")).toString(), userId);
    co_await UserService::instance().reset();
    // A missing value, or one that is not a number, reads as 0 and counts as an existing account.
    m_isNew = answer.value(QStringLiteral("isNew")).toInteger() > 0;
    co_return true;
}

QCoro::Task<void> WelcomeController::register_()
{
    QPointer<WelcomeController> self(this);
    // The task starts running here, before the dialog is shown, and the dialog then takes it over.
    QCoro::Task<bool> registering = _registerUser();
    const QString text = QString::fromUtf8(kLoading);
    const std::optional<bool> registered = co_await LoadingDialog::show(std::move(registering), text);
    // The outer optional is empty when the dialog yields no result, and the flow ends silently. An
    // inner false is a failed registration and is reported below.
    if (!registered)
        co_return;
    if (!*registered) {
        Presenter::instance().showServiceError();
        co_return;
    }
    // Copied before the next wait, since the controller may be gone afterwards.
    const bool isNew = self && self->m_isNew;
    // Without the account the inviter is unknown: a new account is offered
    // the inviter-code screen, where binding sorts it out.
    std::function<QCoro::Task<QJsonObject>()> ask = askInfo;
    const std::optional<QJsonObject> info = co_await api::requestGuard<QJsonObject>(ask);
    const QString inviterCode = info ? info->value(QStringLiteral("inviterCode")).toString() : QString();
    if (!self)
        co_return;
    api::cleanController();
    // Only a new account with an empty inviter code goes to the code screen. If the account
    // request gave nothing the code is empty as well, so a new account lands there and an existing
    // one goes home.
    Presenter::instance().replaceAll(isNew && inviterCode.isEmpty() ? QStringLiteral("/welcome/inviter_code")
                                                                    : QStringLiteral("/home"));
}
