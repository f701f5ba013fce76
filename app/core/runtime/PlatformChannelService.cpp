/*
 * Answers the host's close and minimise calls and sends the host its own requests, all over one
 * MethodChannel channel. Registration runs onInit(), which installs handle() as the channel's
 * handler, and removal runs onClose(), which takes it out again. Requests go through invoke(), and
 * a failed one does not reach the caller as a PlatformException.
 */
#include "runtime/PlatformChannelService.h"

#include "runtime/MethodChannel.h"
#include "runtime/ServiceRegistry.h"

PlatformChannelService::PlatformChannelService(QObject *parent)
    : QObject(parent)
{
}

void PlatformChannelService::onClose()
{
    // The installed lambda holds a bare this, so it has to go before the object is destroyed.
    MethodChannel::instance().removeHandler(QLatin1String(kChannel));
}

PlatformChannelService &PlatformChannelService::instance()
{
    // Throws when the service has not been registered; it is not made on first use.
    return ServiceRegistry::instance().get<PlatformChannelService>();
}

void PlatformChannelService::onInit()
{
    MethodChannel::instance().setHandler(QLatin1String(kChannel), [this](QString method, std::optional<QString> argument) {
        return handle(std::move(method), std::move(argument));
    });
}

QCoro::Task<std::optional<QString>> PlatformChannelService::handle(QString method, std::optional<QString>)
{
    // The host gets its answer to onClose only after the close handler, or terminate() without
    // one, has finished.
    if (method == QLatin1String("onClose")) {
        if (m_closeHandler)
            co_await m_closeHandler();
        else
            co_await terminate();
        co_return std::nullopt;
    }
    if (method == QLatin1String("onMinimize")) {
        Q_EMIT minimizeRequested();
        co_return std::nullopt;
    }
    throw MethodNotImplemented{};
}

QCoro::Task<void> PlatformChannelService::sendIgnoringErrors(QString method)
{
    try {
        // MissingPluginException derives from PlatformException, so a missing host and an unknown
        // method are swallowed here too.
        co_await MethodChannel::instance().invoke(QLatin1String(kChannel), method);
    } catch (const PlatformException &) {
        // The host may not be there (tests, tools); nothing to do about it.
    }
}

QCoro::Task<void> PlatformChannelService::terminate()
{
    // Emitted before the call and whether or not a host is there, since the process may end once
    // the host acts.
    Q_EMIT aboutToTerminate();
    co_await sendIgnoringErrors(QStringLiteral("terminate"));
}

QCoro::Task<void> PlatformChannelService::noterminate()
{
    co_await sendIgnoringErrors(QStringLiteral("noterminate"));
}

QCoro::Task<void> PlatformChannelService::closeapp()
{
    co_await sendIgnoringErrors(QStringLiteral("closeapp"));
}

QCoro::Task<std::optional<QString>> PlatformChannelService::resourcePath()
{
    try {
        // None can also come from a host that answers with success but no value.
        co_return co_await MethodChannel::instance().invoke(QLatin1String(kChannel), QStringLiteral("resourcePath"));
    } catch (const PlatformException &) {
        co_return std::nullopt;
    }
}
