/*
 * Sends a code to an e-mail address and then confirms it, turning known backend refusals into
 * texts for the screen. Both tasks return an empty string on success and a message for a
 * recognised JrpcError; other codes are rethrown. The purpose sent with both calls depends on
 * whether the account had an e-mail at construction, so the two steps agree even if the account
 * changes in between.
 */
#include "controllers/EmailController.h"

#include "kit/Navigator.h"
#include "rpc/JrpcError.h"
#include "rpc/UserProxy.h"
#include "runtime/Presenter.h"
#include "services/UserService.h"

#include <QPointer>

namespace {

// The answers both calls share; none for the others.
std::optional<QString> sharedText(qint64 code)
{
    if (code == -401)
        return QStringLiteral("已經設置了電郵");
    if (code == -406)
        return QStringLiteral("此電郵已存在");
    return std::nullopt;
}

} // namespace

EmailController::EmailController(QObject *parent)
    : QObject(parent), m_binding(UserService::instance().email().isEmpty())
{
}

AsyncResult EmailController::sendCode(const QString &email)
{
    return AsyncResult::of(_sendCode(email));
}

AsyncResult EmailController::confirm(const QString &email, const QString &code)
{
    return AsyncResult::of(_confirm(email, code));
}

QCoro::Task<QString> EmailController::_sendCode(QString email)
{
    try {
        co_await UserProxy::instance().sendCode(email.trimmed(), purpose());
    } catch (const JrpcError &error) {
        if (const auto text = sharedText(error.code()))
            co_return *text;
        // The meaning of -403 depends on the call, so it stays out of sharedText: too many sends
        // here, a wrong code in _confirm.
        if (error.code() == -403)
            co_return QStringLiteral("發送過於頻繁");
        throw;
    }
    co_return QString();
}

QCoro::Task<QString> EmailController::_confirm(QString email, QString code)
{
    QPointer<EmailController> self(this);
    const QString address = email.trimmed();
    try {
        co_await UserProxy::instance().confirmCode(address, code.trimmed(), purpose());
    } catch (const JrpcError &error) {
        if (const auto text = sharedText(error.code()))
            co_return *text;
        if (error.code() == -403)
            co_return QStringLiteral("驗證碼錯誤");
        throw;
    }
    QVariantMap changed{{QStringLiteral("email"), address}};
    co_await UserService::instance().update(changed);
    Presenter::instance().showMessage(QString::fromUtf8(kEmailSet));
    // The address is stored and the message shown even if the controller has gone; without this
    // check back() could then leave some other screen.
    if (self)
        Navigator::instance().back();
    co_return QString();
}
