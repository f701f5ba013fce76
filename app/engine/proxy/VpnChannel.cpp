/*
 * Asks the host over a method channel to move the application to the background, and reduces its
 * reply, or a PlatformException, to a bool.
 */
#include "proxy/VpnChannel.h"

#include "runtime/MethodChannel.h"
#include "runtime/ServiceRegistry.h"

#include <cstdio>

VpnChannel &VpnChannel::instance()
{
    return ServiceRegistry::instance().ensure<VpnChannel>();
}

QCoro::Task<bool> VpnChannel::moveToBackground()
{
    const QString method = QStringLiteral("moveToBackground");
    try {
        const auto reply = co_await MethodChannel::instance().invoke(QLatin1String(kChannel), method);
        // A reply without a value counts as a refusal, like any other text.
        co_return reply && *reply == QLatin1String("true");
    } catch (const PlatformException &e) {
        std::fprintf(stderr, "`%s` invoke failed. reason: %s\n", qPrintable(method), qPrintable(e.message()));
        co_return false;
    }
}
