#include "ApiSession.h"

#include "rpc/TiroDio.h"
#include "rpc/UserProxy.h"
#include "services/NodeService.h"
#include "services/PingService.h"
#include "services/Presenter.h"
#include "services/ServiceRegistry.h"
#include "services/SessionService.h"
#include "services/SettingService.h"
#include "services/UserService.h"
#include "services/VpnService.h"
#include "util/AppInfo.h"
#include "util/Checker.h"

#include <QJsonObject>

#include <cstdio>

namespace {

// The services' user-facing side on a terminal.
class ConsolePresenter : public Presenter {
public:
    void showMessage(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    QCoro::Task<std::optional<bool>> alert(AlertRequest request) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(request.title), qPrintable(request.text));
        co_return std::nullopt;
    }
};

} // namespace

namespace ApiSession {

void installConsolePresenter()
{
    Presenter::install(std::make_unique<ConsolePresenter>());
}

QCoro::Task<void> start()
{
    installConsolePresenter();
    auto &registry = ServiceRegistry::instance();
    registry.put(SessionService::init(SettingService::instance()));
    registry.put(UserService::init());
    registry.put(NodeService::init());
    registry.put(std::make_unique<VpnService>());
    registry.put(std::make_unique<PingService>());

    AppInfo &app = AppInfo::_instance();
    co_await app.init();
    co_await TiroDio::instance().init();
    if (app.udid.isEmpty()) {
        const QString udid = co_await UserProxy::instance().udid(app.fingerprint);
        co_await app.updateUdid(udid);
    }
    auto &session = SessionService::instance();
    if (!session.isLogged()) {
        const QString environment = co_await Checker::instance().check();
        const QJsonObject answer = co_await UserProxy::instance().register_(environment, app.x86);
        const QString token = answer.value(QStringLiteral("token")).toString();
        const qint64 id = answer.value(QStringLiteral("id")).toInteger();
        co_await session.setToken(token, id);
        std::fprintf(stderr, "registered as user %lld\n", static_cast<long long>(id));
    }
}

} // namespace ApiSession
