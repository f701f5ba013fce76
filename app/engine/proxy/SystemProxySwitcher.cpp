/*
 * Switches the desktop's proxy settings through the helper program and checks them by reading them
 * back through a SystemProxyStore. Switching on goes through runHelper(), which arms the watchdog
 * before the helper runs; a successful switch-off disarms it. verify() reads the settings,
 * compares them with the target the owner currently reports and may write them again. clearStale()
 * switches off settings that name a loopback port where nothing listens. The object may be
 * destroyed during a wait, so coroutines that use members afterwards test a QPointer first.
 */
#include "proxy/SystemProxySwitcher.h"

#include "proxy/DesktopKind.h"
#include "proxy/GnomeProxyStore.h"
#include "proxy/KdeProxyStore.h"
#include "util/Logging.h"
#include "util/Paths.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <QCoro/QCoroAbstractSocket>

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

// Makes a real connection attempt on loopback, limited to two seconds, and drops it at once. A
// refusal and a timeout both give false.
QCoro::Task<bool> portAccepts(quint16 port)
{
    QTcpSocket socket;
    const bool connected = co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                                                QIODevice::ReadWrite, std::chrono::seconds(2));
    socket.abort();
    co_return connected;
}

// True for the findings that mean a part could not be read, which say nothing about whether the
// settings fit.
bool unreadable(Verification verification)
{
    return verification == Verification::socksUnreadable || verification == Verification::webUnreadable
        || verification == Verification::secureWebUnreadable || verification == Verification::automaticUnreadable;
}

// The host is compared as text, so "localhost" does not count.
bool onLoopback(const ManualProxy &proxy)
{
    return proxy.enabled && proxy.host == kLoopback;
}

} // namespace

const char *toString(Verification verification)
{
    switch (verification) {
    case Verification::right:
        return "right";
    case Verification::socksUnreadable:
        return "SOCKS proxy unreadable";
    case Verification::webUnreadable:
        return "web proxy unreadable";
    case Verification::secureWebUnreadable:
        return "secure web proxy unreadable";
    case Verification::automaticUnreadable:
        return "automatic configuration unreadable";
    case Verification::disconnected:
        return "disconnected";
    case Verification::flagsMismatch:
        return "enabled flags do not fit the mode";
    case Verification::valuesDiffer:
        return "server, port or PAC address differ";
    case Verification::repairHelperMissing:
        return "helper missing";
    case Verification::repairFailed:
        return "repair failed";
    }
    return "?";
}

SystemProxySwitcher::SystemProxySwitcher(TargetSource target, QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
    , m_helperPath(Paths::helperPath())
{
    // The store only reads; writing is left to the helper on either desktop. Any desktop other
    // than KDE gets the GNOME store.
    if (currentDesktop() == DesktopKind::kde)
        m_store = std::make_unique<KdeProxyStore>();
    else
        m_store = std::make_unique<GnomeProxyStore>();
}

SystemProxySwitcher::~SystemProxySwitcher() = default;

void SystemProxySwitcher::setStore(std::unique_ptr<SystemProxyStore> store)
{
    // Takes ownership and destroys the previous store, so no call on that one may still be
    // pending.
    m_store = std::move(store);
}

// ---------------------------------------------------------------- switching

ShellCommand SystemProxySwitcher::helperCommand(const QStringList &arguments) const
{
    return {m_helperPath, arguments, {}};
}

ShellCommand SystemProxySwitcher::globalCommand(int socksPort, int httpPort) const
{
    // The SOCKS port comes first: ports 12345 and 12343 give "-m global -p 12345 -r 12343". Both
    // are plain ints, so the compiler would not notice a swap.
    return helperCommand({QStringLiteral("-m"), QStringLiteral("global"), QStringLiteral("-p"), QString::number(socksPort),
                          QStringLiteral("-r"), QString::number(httpPort)});
}

ShellCommand SystemProxySwitcher::automaticCommand(const QString &pacUrl) const
{
    return helperCommand({QStringLiteral("-m"), QStringLiteral("auto"), QStringLiteral("-u"), pacUrl});
}

bool SystemProxySwitcher::checkHelper()
{
    if (QFileInfo::exists(m_helperPath))
        return true;
    qCWarning(lcProxy).noquote() << "proxy settings helper missing at" << m_helperPath;
    Q_EMIT helperMissing();
    return false;
}

// Common path of setGlobal(), setAutomatic() and the repair in verify(). A missing helper is
// announced by signal and gives unavailable, with neither the watchdog nor a command started.
QCoro::Task<SwitchResult> SystemProxySwitcher::runHelper(ShellCommand command)
{
    if (!checkHelper())
        co_return SwitchResult::unavailable;
    // Before the switch: from now on our death must not leave the settings behind.
    m_watchdog.arm(m_helperPath, m_clientRecord);
    // The switch goes ahead even if the watchdog did not start. The -1 from Shell::run() for a
    // command that could not run or timed out counts as failed too.
    co_return (co_await Shell::run(std::move(command))) != 0 ? SwitchResult::failed : SwitchResult::done;
}

QCoro::Task<SwitchResult> SystemProxySwitcher::setGlobal(int socksPort, int httpPort)
{
    ShellCommand command = globalCommand(socksPort, httpPort);
    co_return co_await runHelper(std::move(command));
}

QCoro::Task<SwitchResult> SystemProxySwitcher::setAutomatic(QString pacUrl)
{
    ShellCommand command = automaticCommand(pacUrl);
    co_return co_await runHelper(std::move(command));
}

QCoro::Task<bool> SystemProxySwitcher::setNone()
{
    // This object may be gone when the helper ends; the result is still returned, but the watchdog
    // may be touched only if it is alive.
    QPointer<SystemProxySwitcher> self(this);
    ShellCommand command = helperCommand({QStringLiteral("-m"), QStringLiteral("off")});
    const bool done = (co_await Shell::run(std::move(command))) == 0;
    // A failed "off" leaves the watchdog on: our end then still puts the settings back.
    if (self && done)
        m_watchdog.disarm();
    co_return done;
}

void SystemProxySwitcher::setNoneNow()
{
    // Blocks the calling thread until the helper ends, so it needs no event loop. As in setNone(),
    // the watchdog stays armed unless the helper reports success.
    if (QFileInfo::exists(m_helperPath) && QProcess::execute(m_helperPath, {QStringLiteral("-m"), QStringLiteral("off")}) == 0)
        m_watchdog.disarm();
}

// ---------------------------------------------------------------- verification

Verification SystemProxySwitcher::compare(const SystemProxySettings &settings, const SystemProxyTarget &target)
{
    // Readability comes before any comparison, since the values are dereferenced below. With
    // several parts unreadable, the first in this order is reported.
    if (!settings.socks)
        return Verification::socksUnreadable;
    if (!settings.web)
        return Verification::webUnreadable;
    if (!settings.secureWeb)
        return Verification::secureWebUnreadable;
    if (!settings.automatic)
        return Verification::automaticUnreadable;
    const ManualProxy &socks = *settings.socks;
    const ManualProxy &web = *settings.web;
    const ManualProxy &secureWeb = *settings.secureWeb;
    // All three must be on to count as manual: SOCKS alone beside the automatic proxy still passes
    // as automatic. All three together with the automatic one fit neither mode.
    const bool manualOn = socks.enabled && web.enabled && secureWeb.enabled;
    const bool automaticOn = settings.automatic->enabled;
    // Global: the three manual proxies and not the automatic one; automatic:
    // the automatic one, whatever single manual proxies a user switched on.
    const bool global = manualOn && !automaticOn;
    const bool automatic = automaticOn && !manualOn;
    // A target that is not listening never matches, whatever the settings say.
    if (!target.listening || (target.pacUrl ? !automatic : !global))
        return Verification::flagsMismatch;
    if (target.pacUrl)
        return settings.automatic->url == *target.pacUrl ? Verification::right : Verification::valuesDiffer;
    // Web and secure web share the HTTP port, while SOCKS has its own. The authenticated flag
    // plays no part.
    const auto pointsAt = [](const ManualProxy &proxy, int port) { return proxy.host == kLoopback && proxy.port == port; };
    const bool right = pointsAt(socks, target.socksPort) && pointsAt(web, target.httpPort) && pointsAt(secureWeb, target.httpPort);
    return right ? Verification::right : Verification::valuesDiffer;
}

QCoro::Task<Verification> SystemProxySwitcher::verify(bool repair)
{
    QPointer<SystemProxySwitcher> self(this);
    const QString service = co_await m_store->serviceName();
    if (!self)
        co_return Verification::disconnected;
    // Without a settings store there is nothing to check, which counts as right.
    if (service.isEmpty())
        co_return Verification::right;
    const SystemProxySettings settings = co_await m_store->read(service);
    if (!self)
        co_return Verification::disconnected;

    // Taken after both waits, so the comparison uses the connection as it is now and not as it was
    // when the check began.
    const SystemProxyTarget target = m_target();
    const Verification found = compare(settings, target);
    // What could not be read is never repaired.
    if (unreadable(found))
        co_return found;
    // Stops a repair from writing settings for a connection that is no longer active.
    if (!target.active)
        co_return Verification::disconnected;
    if (!repair || found == Verification::right)
        co_return found;

    qCInfo(lcProxy) << "system proxy settings differ from the connection (" << toString(found) << "); writing them again";
    ShellCommand command = target.pacUrl ? automaticCommand(*target.pacUrl) : globalCommand(target.socksPort, target.httpPort);
    // A helper exit status of 0 is taken as right; the settings are not read a second time.
    switch (co_await runHelper(std::move(command))) {
    case SwitchResult::done:
        co_return Verification::right;
    case SwitchResult::unavailable:
        co_return Verification::repairHelperMissing;
    case SwitchResult::failed:
        break;
    }
    co_return Verification::repairFailed;
}

// ---------------------------------------------------------------- stale settings

int SystemProxySwitcher::ourPort(const SystemProxySettings &settings)
{
    static const QRegularExpression ourPac(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/gfwlist\\.pac$"));
    // An enabled automatic proxy decides alone: a PAC address of another form gives 0, even if the
    // manual proxies point at loopback.
    if (settings.automatic && settings.automatic->enabled) {
        const auto match = ourPac.match(settings.automatic->url);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }
    // The manual proxies count as ours only if all three are enabled on loopback and both web
    // ports agree. The SOCKS port may differ, as it does in globalCommand().
    if (settings.socks && settings.web && settings.secureWeb && onLoopback(*settings.socks) && onLoopback(*settings.web)
        && onLoopback(*settings.secureWeb) && settings.web->port == settings.secureWeb->port)
        return settings.web->port;
    return 0;
}

// Returns true only if settings were found stale and the helper switched them off. Each doubt ends
// it with false and leaves the settings alone. An active connection is ruled out at the start and
// again after the port test, since one may have begun during the waits.
QCoro::Task<bool> SystemProxySwitcher::clearStale()
{
    QPointer<SystemProxySwitcher> self(this);
    if (m_target().active)
        co_return false;
    const QString service = co_await m_store->serviceName();
    if (!self || service.isEmpty())
        co_return false;
    const SystemProxySettings settings = co_await m_store->read(service);
    if (!self)
        co_return false;
    const int port = ourPort(settings);
    // The PAC pattern accepts any number of digits; without the upper bound 70000 would wrap to
    // 4464 in the cast and the wrong port would be tested.
    if (port <= 0 || port > 65535)
        co_return false;
    // Something listens there: a running client (ours in another process, or
    // someone else's proxy) that these settings may well belong to.
    if (co_await portAccepts(quint16(port)) || !self || m_target().active)
        co_return false;
    if (!QFileInfo::exists(m_helperPath)) {
        qCWarning(lcProxy).noquote() << "desktop proxy settings point at 127.0.0.1:" + QString::number(port)
                << "where nothing listens, and the helper to switch them off is missing";
        co_return false;
    }
    // Only locals are used after this wait, so the object need not outlive it.
    const bool done = co_await setNone();
    qCWarning(lcProxy).noquote() << "desktop proxy settings pointed at 127.0.0.1:" + QString::number(port)
            << "where nothing listens (left by an earlier run);" << (done ? "switched them off." : "switching them off failed.");
    co_return done;
}
