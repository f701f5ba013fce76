/*
 * Binds an inviter code to the account and, on the welcome route, moves on to the home screen.
 * _bind returns a text for success as well as for the two known refusals, so a non-empty result
 * does not mean failure; other errors are rethrown.
 */
#include "controllers/InviterCodeController.h"

#include "rpc/JrpcError.h"
#include "rpc/UserProxy.h"
#include "runtime/Presenter.h"
#include "services/UserService.h"

#include <QPointer>
#include <QTimer>

InviterCodeController::InviterCodeController(QObject *parent) : QObject(parent)
{
    // boundCode() reads UserService at each call and nothing is stored here, so the change signal
    // has to be forwarded from there.
    connect(&UserService::instance(), &UserService::userChanged, this, &InviterCodeController::boundCodeChanged);
}

void InviterCodeController::setWelcomeRoute(bool welcome)
{
    if (welcome == m_welcomeRoute)
        return;
    m_welcomeRoute = welcome;
    Q_EMIT welcomeRouteChanged();
}

QString InviterCodeController::boundCode() const
{
    return UserService::instance().inviterCode();
}

AsyncResult InviterCodeController::bind(const QString &code)
{
    return AsyncResult::of(_bind(code));
}

void InviterCodeController::skip()
{
    Presenter::instance().replaceAll(QStringLiteral("/home"));
}

QCoro::Task<QString> InviterCodeController::_bind(QString code)
{
    QPointer<InviterCodeController> self(this);
    // The same upper-case form is sent and stored: "ab12" is bound and kept as "AB12".
    const QString upper = code.toUpper();
    try {
        co_await UserProxy::instance().bindInviter(upper);
    } catch (const JrpcError &error) {
        if (error.code() == -404)
            co_return QStringLiteral("邀請碼不存在");
        if (error.code() == -403)
            co_return QStringLiteral("無法綁定此邀請碼");
        throw;
    }
    QVariantMap changed{{QStringLiteral("inviterCode"), upper}};
    co_await UserService::instance().update(changed);
    // Off the welcome route the screen stays open after binding.
    if (self && self->m_welcomeRoute) {
        // Tied to the screen: leaving it first cancels the move.
        QTimer::singleShot(kHomeDelayMs, self.data(),
                           [] { Presenter::instance().replaceAll(QStringLiteral("/home")); });
    }
    co_return QString::fromUtf8(kBound);
}
