/*
 * Fetches the invitation details for the user's code and keeps them for the screen. load() starts
 * the request, apply() replaces the stored fields, and share() copies the stored message.
 */
#include "controllers/ShareController.h"

#include "kit/Messenger.h"
#include "models/JsonRead.h"
#include "rpc/ShareProxy.h"
#include "runtime/ServiceRegistry.h"
#include "services/UserService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

ShareController::ShareController(QObject *parent) : QObject(parent)
{
    // The invite code is read from UserService on demand, so a user change must be announced as a
    // change here.
    connect(&UserService::instance(), &UserService::userChanged, this, &ShareController::changed);
}

ShareController *ShareController::find()
{
    return ServiceRegistry::instance().find<ShareController>();
}

QString ShareController::inviteCode() const
{
    return UserService::instance().inviteCode();
}

AsyncResult ShareController::load(bool)
{
    return AsyncResult::of(_load());
}

QCoro::Task<bool> ShareController::_load()
{
    QPointer<ShareController> self(this);
    // If the request fails, the exception goes to the AsyncResult and the earlier fields stay as
    // they were.
    const QJsonObject info = co_await ShareProxy::instance().info(UserService::instance().inviteCode());
    if (self)
        self->apply(info);
    co_return true;
}

void ShareController::apply(const QJsonObject &info)
{
    using namespace JsonRead;
    m_url = textOr(info, QStringLiteral("url"), QString());
    m_message = textOr(info, QStringLiteral("message"), QString());
    m_rules = textOr(info, QStringLiteral("rules"), QString());
    m_inviteUsers = integerOr(info, QStringLiteral("inviteUsers"), 0);
    m_rewards = integerOr(info, QStringLiteral("rewards"), 0);
    // One signal after the last field, so listeners see a complete set.
    Q_EMIT changed();
}

void ShareController::share()
{
    // Copies the message from the latest apply(); it is empty until then.
    QGuiApplication::clipboard()->setText(m_message);
    Messenger::instance().show(QString::fromUtf8(kCopied));
}
