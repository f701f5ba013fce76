/*
 * Lets a user back into an account by order number or by e-mail. The invokable methods wrap
 * coroutines in an AsyncResult, and the text a coroutine returns is the outcome: empty for
 * success, otherwise the message to show. Backend error codes with a known meaning become such a
 * text, while others are rethrown to the AsyncResult. The e-mail route runs in order: send a code,
 * confirm it, then set a password on the page that the confirmation opens. Successful sign-ins end
 * in account::handOverSession.
 */
#include "controllers/RecoveryController.h"

#include "controllers/SessionHandover.h"
#include "rpc/JrpcError.h"
#include "rpc/RpcSession.h"
#include "rpc/UserProxy.h"
#include "runtime/Presenter.h"

#include <QPointer>
#include <QUrl>

AsyncResult RecoveryController::accountByOrder(const QString &tradeNo)
{
    return AsyncResult::of(_accountByOrder(tradeNo));
}

AsyncResult RecoveryController::passwordByOrder(const QString &tradeNo, const QString &password, const QString &confirm)
{
    return AsyncResult::of(_passwordByOrder(tradeNo, password, confirm));
}

AsyncResult RecoveryController::sendCode(const QString &email)
{
    return AsyncResult::of(_sendCode(email));
}

AsyncResult RecoveryController::confirmCode(const QString &email, const QString &code)
{
    return AsyncResult::of(_confirmCode(email, code));
}

AsyncResult RecoveryController::passwordByEmail(const QString &email, const QString &password, const QString &confirm)
{
    return AsyncResult::of(_passwordByEmail(email, password, confirm));
}

// The coroutines take their strings by value because they outlive the call that starts them; the
// wrappers' references may be gone after the first suspension.
QCoro::Task<QString> RecoveryController::_accountByOrder(QString tradeNo)
{
    // The controller can be destroyed while the backend is answering. handOverSession receives
    // this pointer and leaves the navigation alone once it is null.
    QPointer<QObject> self(this);
    // No backend call without a device id, and no pretended success.
    if (!co_await RpcSession::ensureUdid())
        co_return QString::fromUtf8(kServiceError);
    // Declared outside the try block because the hand-over needs it after the error mapping.
    QJsonObject answer;
    try {
        answer = co_await UserProxy::instance().loginByTradeNo(tradeNo.trimmed());
    } catch (const JrpcError &error) {
        if (error.code() == -404)
            co_return QString::fromUtf8(kNoOrder);
        throw;
    }
    co_await account::handOverSession(answer, account::Refresh::Info, self);
    co_return QString();
}

QCoro::Task<QString> RecoveryController::_passwordByOrder(QString tradeNo, QString password, QString confirm)
{
    QPointer<QObject> self(this);
    // Compared before the first await, so a typing mistake costs no backend call.
    if (password != confirm)
        co_return QString::fromUtf8(kMismatch);
    if (!co_await RpcSession::ensureUdid())
        co_return QString::fromUtf8(kServiceError);
    QJsonObject answer;
    try {
        answer = co_await UserProxy::instance().resetPasswordByTradeNo(tradeNo.trimmed(), password);
    } catch (const JrpcError &error) {
        if (error.code() == -404)
            co_return QString::fromUtf8(kNoOrder);
        throw;
    }
    co_await account::handOverSession(answer, account::Refresh::UpdateInfo, self, QString::fromUtf8(kPasswordSet));
    co_return QString();
}

QCoro::Task<QString> RecoveryController::_sendCode(QString email)
{
    try {
        // _confirmCode passes the same purpose value; the two calls have to agree on it.
        co_await UserProxy::instance().sendCode(email.trimmed(), kRecoveryPurpose);
    } catch (const JrpcError &error) {
        if (error.code() == -401)
            co_return QStringLiteral("電郵未綁定，請綁定電郵或嘗試其他方式");
        if (error.code() == -403)
            co_return QStringLiteral("發送過於頻繁");
        throw;
    }
    co_return QString();
}

QCoro::Task<QString> RecoveryController::_confirmCode(QString email, QString code)
{
    QPointer<QObject> self(this);
    // The trimmed address serves both the check and the next page, so the password step gets the
    // address that was confirmed.
    const QString address = email.trimmed();
    try {
        co_await UserProxy::instance().confirmCode(address, code.trimmed(), kRecoveryPurpose);
    } catch (const JrpcError &error) {
        if (error.code() == -401)
            co_return QStringLiteral("電郵未綁定");
        if (error.code() == -403)
            co_return QStringLiteral("驗證碼錯誤");
        throw;
    }
    if (self) {
        const QString query = QString::fromLatin1(QUrl::toPercentEncoding(address));
        Presenter::instance().pushNamed(QStringLiteral("/forgot/new_password_by_email?email=") + query);
    }
    co_return QString();
}

QCoro::Task<QString> RecoveryController::_passwordByEmail(QString email, QString password, QString confirm)
{
    QPointer<QObject> self(this);
    if (password != confirm)
        co_return QString::fromUtf8(kMismatch);
    QJsonObject answer;
    try {
        // The address goes out as received; on the route from _confirmCode it is already trimmed.
        answer = co_await UserProxy::instance().resetPasswordByEmail(email, password);
    } catch (const JrpcError &error) {
        if (error.code() == -404)
            co_return QStringLiteral("電郵不存在");
        if (error.code() == -403)
            co_return QStringLiteral("驗證碼已失效");
        throw;
    }
    co_await account::handOverSession(answer, account::Refresh::UpdateInfo, self, QString::fromUtf8(kPasswordSet));
    co_return QString();
}
