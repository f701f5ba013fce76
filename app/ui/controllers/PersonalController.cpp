/*
 * Presents the account held by UserService as display strings. Nothing is cached here: each getter
 * reads the service when called, and one forwarded signal makes the bindings of all properties
 * read again.
 */
#include "controllers/PersonalController.h"

#include "services/UserService.h"

PersonalController::PersonalController(QObject *parent) : QObject(parent)
{
    connect(&UserService::instance(), &UserService::userChanged, this, &PersonalController::changed);
}

QString PersonalController::username() const
{
    return UserService::instance().username();
}

QString PersonalController::emailText() const
{
    const QString email = UserService::instance().email();
    return email.isEmpty() ? QStringLiteral("未綁定電郵") : email;
}

QString PersonalController::badgeFor(int level)
{
    // The codes do not follow rank: 5 is lite while 1 is pro, so they must not be compared by
    // size.
    switch (level) {
    case 5:
        return QStringLiteral("lite");
    case 1:
        return QStringLiteral("pro");
    case 2:
        return QStringLiteral("premium");
    default:
        return QString();
    }
}

QString PersonalController::badge() const
{
    return badgeFor(UserService::instance().level());
}

QString PersonalController::emailEntry() const
{
    return UserService::instance().email().isEmpty() ? QStringLiteral("綁定電郵") : QStringLiteral("變更電郵");
}

QString PersonalController::passwordEntry() const
{
    return UserService::instance().isPasswordSet() ? QStringLiteral("變更密碼") : QStringLiteral("設置密碼");
}

// The argument is unnamed because it has no effect: each call runs updateInfo().
AsyncResult PersonalController::load(bool)
{
    return AsyncResult::of(UserService::instance().updateInfo());
}
