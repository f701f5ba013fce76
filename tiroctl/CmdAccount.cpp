// tiroctl register / login: sign in without the window; the session
// goes into the same settings store the application reads.
#include "Command.h"

#include "rpc/RpcSession.h"
#include "rpc/UserProxy.h"
#include "settings/AppInfo.h"
#include "settings/SessionService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace {

// The session token is a secret: say who is signed in, never with what.
void printSession(const QJsonObject &answer)
{
    QJsonObject out{{QStringLiteral("id"), SessionService::instance().id()},
                    {QStringLiteral("udid"), AppInfo::_instance().udid}};
    if (answer.contains(QStringLiteral("isNew")))
        out.insert(QStringLiteral("isNew"), answer.value(QStringLiteral("isNew")));
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
}

QCoro::Task<int> registerAccount(QStringList args)
{
    if (!args.isEmpty()) {
        std::fputs("usage: tiroctl register\n", stderr);
        co_return 2;
    }
    co_await RpcSession::start();
    const std::optional<QJsonObject> answer = co_await RpcSession::registerDevice();
    if (!answer) {
        std::fputs("tiroctl register: this device has no id\n", stderr);
        co_return 1;
    }
    printSession(*answer);
    co_return 0;
}

QCoro::Task<int> loginCommand(QStringList args)
{
    if (args.size() != 1) {
        std::fputs("usage: tiroctl login ACCOUNT   (the password is read from standard input)\n", stderr);
        co_return 2;
    }
    // Not an argument: the command line is visible to every local user.
    const QString password = QTextStream(stdin).readLine();
    if (password.isEmpty()) {
        std::fputs("tiroctl login: no password on standard input\n", stderr);
        co_return 2;
    }
    co_await RpcSession::start();
    co_await RpcSession::ensureUdid();
    const QJsonObject answer = co_await UserProxy::instance().login(args.first(), password);
    co_await RpcSession::adopt(answer);
    printSession(answer);
    co_return 0;
}

} // namespace

TIROCTL_COMMAND("register", "register             get an anonymous account for this device and sign in", registerAccount);
TIROCTL_COMMAND("login", "login ACCOUNT        sign in; the password is read from standard input", loginCommand);
