/*
 * Readies a process that has no window for API calls and carries out the steps that sign-ins
 * share. start() awaits each singleton in turn, ensureUdid() fills in the device id while it is
 * still empty, and adopt() passes the token and id of an answer to the session service.
 */
#include "rpc/RpcSession.h"

#include "models/JsonRead.h"
#include "rpc/TiroDio.h"
#include "rpc/UserProxy.h"
#include "services/ServiceRegistry.h"
#include "services/SessionService.h"
#include "services/SettingService.h"
#include "util/AppInfo.h"

namespace RpcSession {

QCoro::Task<void> start()
{
    auto &registry = ServiceRegistry::instance();
    // A session service that is already registered is kept, so calling start() again does not
    // build a second one.
    if (!registry.find<SessionService>())
        registry.put(SessionService::init(SettingService::instance()));
    co_await AppInfo::_instance().init();
    co_await TiroDio::instance().init();
}

QCoro::Task<QString> ensureUdid()
{
    AppInfo &app = AppInfo::_instance();
    if (app.udid.isEmpty()) {
        const QString udid = co_await UserProxy::instance().udid(app.fingerprint);
        co_await app.updateUdid(udid);
    }
    co_return QString(app.udid);
}

QCoro::Task<void> adopt(QJsonObject answer)
{
    const QString token = JsonRead::text(answer, QStringLiteral("token"));
    const qint64 id = JsonRead::integer(answer, QStringLiteral("id"));
    co_await SessionService::instance().setToken(token, id);
}

} // namespace RpcSession
