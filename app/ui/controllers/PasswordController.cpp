/*
 * Sends a new password to the backend, stores the session it returns and marks the account as
 * having a password. The result is a text for the screen: empty on success, a message for a
 * mismatch or a wrong old password, while other failures are thrown on to the loader.
 */
#include "controllers/PasswordController.h"

#include "kit/Navigator.h"
#include "rpc/JrpcError.h"
#include "rpc/UserProxy.h"
#include "runtime/Presenter.h"
#include "services/UserService.h"
#include "settings/SessionService.h"

#include <QPointer>

PasswordController::PasswordController(QObject *parent)
    : QObject(parent), m_changing(UserService::instance().isPasswordSet())
{
}

AsyncResult PasswordController::submit(const QString &oldPassword, const QString &password, const QString &confirm)
{
    return AsyncResult::of(_submit(oldPassword, password, confirm));
}

QCoro::Task<QString> PasswordController::_submit(QString oldPassword, QString password, QString confirm)
{
    QPointer<PasswordController> self(this);
    if (password != confirm)
        co_return QString::fromUtf8(kMismatch);
    // No old password is sent when a first one is being set, whatever the field holds.
    const std::optional<QString> old = m_changing ? std::optional<QString>(oldPassword) : std::nullopt;
    QJsonObject answer;
    try {
        answer = co_await UserProxy::instance().changePassword(password, old);
    } catch (const JrpcError &error) {
        if (error.code() == -403)
            co_return QStringLiteral("密碼錯誤");
        throw;
    }
    // The backend ends the other sessions and hands this one a new token.
    const QJsonValue id = answer.value(QStringLiteral("id"));
    // An answer without a numeric id passes no user id on, instead of a made-up 0.
    const std::optional<qint64> userId = id.isDouble() ? std::optional<qint64>(id.toInteger()) : std::nullopt;
    co_await SessionService::instance().setToken(answer.value(QStringLiteral("token")).toString(), userId);
    QVariantMap changed{{QStringLiteral("passwordSet"), true}};
    co_await UserService::instance().update(changed);
    Presenter::instance().showMessage(QString::fromUtf8(kPasswordSet));
    // The session and user are updated even if the screen has closed meanwhile; going back then
    // would leave some other screen.
    if (self)
        Navigator::instance().back();
    co_return QString();
}
