// The library's entry, called by the host once its application object exists.
#include "main/Startup.h"
#include "proxy/HttpProxy.h"
#include "runtime/ChannelAbi.h"
#include "runtime/MethodChannel.h"
#include "runtime/ServiceRegistry.h"
#include "runtime/TerminationSignals.h"
#include "services/VpnService.h"
#include "util/Endpoints.h"
#include "util/Logging.h"

#include <QCoreApplication>

namespace {

// The connection is let go of before the process ends (exit() skips the
// host's quit handshake: there is no one to ask).
QCoro::Task<void> endInOrder()
{
    if (auto *vpn = ServiceRegistry::instance().find<VpnService>()) {
        if (HttpProxy *proxy = vpn->httpProxy())
            co_await proxy->shutdown();
    }
    QCoreApplication::exit(0);
}

// Logout, kill, ^C or a closed terminal end the process in order; a second
// signal ends it at once (the services' destructors still put the settings back).
void endOnSignals()
{
    auto *watcher = new TerminationSignals(QCoreApplication::instance());
    QObject::connect(watcher, &TerminationSignals::received, watcher, [watcher](int number) {
        qCInfo(lcApp) << "signal" << number << "received; ending";
        if (watcher->count() > 1)
            QCoreApplication::exit(0);
        else
            endInOrder();
    });
}

QCoro::Task<void> runMain()
{
    try {
        co_await Startup::main();
    } catch (const std::exception &e) {
        // Without its services the application cannot show anything useful.
        // The failure may come before the host runs its event loop, where an
        // exit would be ignored: queue it for the loop.
        qCCritical(lcApp) << "start-up failed:" << e.what();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

} // namespace

extern "C" Q_DECL_EXPORT int tiro_app_main(TiroEndpoint host, TiroEndpoint *library)
{
    try {
        Endpoints::current();
    } catch (const std::exception &e) {
        qCCritical(lcApp) << e.what();
        return 1;
    }
    MethodChannel::instance().setHost(host);
    if (library)
        *library = MethodChannel::instance().endpoint();
    endOnSignals();
    runMain();
    return 0;
}
