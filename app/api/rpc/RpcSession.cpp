/*
 * Prepares the session and device identity that backend calls depend on. registerDevice ties the
 * steps together: ensureUdid obtains the device id, the backend registers it, and adopt stores the
 * returned token.
 */
#include "rpc/RpcSession.h"

#include "models/JsonRead.h"
#include "rpc/TiroDio.h"
#include "rpc/UserProxy.h"
#include "runtime/ServiceRegistry.h"
#include "settings/AppInfo.h"
#include "settings/SessionService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

namespace RpcSession {

QCoro::Task<void> start()
{
    auto &registry = ServiceRegistry::instance();
    // A session service that is already registered is kept, so its state is not replaced.
    if (!registry.find<SessionService>())
        registry.put(SessionService::init(SettingService::instance()));
    co_await AppInfo::_instance().init();
    co_await TiroDio::instance().init();
}

QCoro::Task<bool> ensureUdid()
{
    AppInfo &app = AppInfo::_instance();
    if (app.udid.isEmpty()) {
        const QString udid = co_await UserProxy::instance().udid(app.fingerprint);
        co_await app.updateUdid(udid);
    }
    // Checked again because the backend's answer may itself have been empty.
    co_return !app.udid.isEmpty();
}

QCoro::Task<void> clearUdid()
{
    AppInfo::_instance().udid.clear();
    co_await SettingService::instance().setString(QLatin1String(SettingKeys::kUdid), QString());
}

QCoro::Task<void> adopt(QJsonObject answer)
{
    // Both members are read before the session is touched, so an answer that fails to read leaves
    // the old session in place.
    const QString token = JsonRead::text(answer, QStringLiteral("token"));
    const qint64 id = JsonRead::integer(answer, QStringLiteral("id"));
    co_await SessionService::instance().setToken(token, id);
}

QCoro::Task<std::optional<QJsonObject>> registerDevice()
{
    if (!co_await ensureUdid())
        co_return std::nullopt;
    // The environment check has nothing to report on this platform.
    const QJsonObject answer = co_await UserProxy::instance().register_(QString(), AppInfo::_instance().x86);
    // Awaited before returning, so the caller can make signed-in calls at once.
    co_await adopt(answer);
    co_return answer;
}

} // namespace RpcSession
