/*
 * Signs the user in with account and password and turns known failures into a text for the screen.
 * _login() makes sure there is a device id, calls the backend, and on success hands the answer
 * over as the session and returns an empty text. If the backend does not know the device id, it
 * starts retry() and returns the service-error text at once. Other errors are thrown to the
 * caller.
 */
#include "controllers/LoginController.h"

#include "controllers/SessionHandover.h"
#include "http/TransportError.h"
#include "rpc/JrpcError.h"
#include "rpc/RpcSession.h"
#include "rpc/UserProxy.h"
#include "runtime/Presenter.h"
#include "services/UserService.h"
#include "util/Logging.h"

#include <QPointer>

namespace {

constexpr qint64 kUnknownDevice = -406;

// The second attempt runs on its own; the service-error text was already shown.
QCoro::Task<void> retry(QPointer<LoginController> self, QString account, QString password)
{
    if (!self)
        co_return;
    try {
        const QString text = co_await self->_login(account, password, true);
        if (!text.isEmpty() && text != QLatin1String(LoginController::kServiceError))
            Presenter::instance().showMessage(text);
    } catch (const JrpcError &) {
        Presenter::instance().showServiceError();
    } catch (const TransportError &) {
        Presenter::instance().showNetworkError();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "log-in retry failed:" << e.what();
    }
}

} // namespace

LoginController::LoginController(QObject *parent) : QObject(parent)
{
    const UserService &user = UserService::instance();
    m_initialAccount = user.email().isEmpty() ? user.username() : user.email();
}

AsyncResult LoginController::login(const QString &account, const QString &password)
{
    return AsyncResult::of(_login(account, password));
}

QCoro::Task<QString> LoginController::_login(QString account, QString password, bool retried)
{
    QPointer<LoginController> self(this);
    // No backend call without a device id, and no pretended success.
    if (!co_await RpcSession::ensureUdid())
        co_return QString::fromUtf8(kServiceError);

    QJsonObject answer;
    qint64 code = 0;
    try {
        answer = co_await UserProxy::instance().login(account.trimmed(), password);
    } catch (const JrpcError &error) {
        if (error.code() != -401 && error.code() != kUnknownDevice)
            throw;
        // co_await is not allowed inside a catch block, so the code is kept and dealt with below,
        // where the device id can be cleared.
        code = error.code();
    }
    if (code == -401)
        co_return QString::fromUtf8(kWrongCredentials);
    if (code == kUnknownDevice) {
        if (!retried) {
            co_await RpcSession::clearUdid();
            // Not waited for. It passes retried as true, so a second unknown device id ends here
            // instead of looping.
            retry(self, account, password);
        }
        co_return QString::fromUtf8(kServiceError);
    }
    // The controller may be gone after the waits; the QPointer then gives null, not a stale
    // pointer.
    co_await account::handOverSession(answer, account::Refresh::Info, QPointer<QObject>(self.data()));
    co_return QString();
}
