// The library's entry, called by the host once its application object exists.
#include "main/Startup.h"
#include "runtime/ChannelAbi.h"
#include "runtime/MethodChannel.h"
#include "util/Endpoints.h"
#include "util/Logging.h"

#include <QCoreApplication>

namespace {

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
    runMain();
    return 0;
}
