/*
 * Picks the local HTTP, PAC and SOCKS ports for a connection. fetch() awaits the listing of ports
 * in use, reads the user's own ports and hands both to choose(), which works on its arguments
 * alone. The stored ports change only when choose() finds a full set, so a failed listing or an
 * exhausted range leaves the earlier ones in force.
 */
#include "proxy/PortChooser.h"

#include "proxy/Shell.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

#include <QTcpServer>

namespace {

QCoro::Task<QString> lsofListing()
{
    ShellCommand command;
    command.program = QStringLiteral("lsof");
    // -P and -n keep ports and addresses numeric; choose() searches the text for a colon followed
    // by digits and would miss a service name.
    command.arguments = QStringList{QStringLiteral("-i4TCP"), QStringLiteral("-P"), QStringLiteral("-n"), QStringLiteral("-s"),
                                    QStringLiteral("TCP:LISTEN"), QStringLiteral("-Fn")};
    co_return co_await Shell::runRet(std::move(command));
}

std::pair<int, int> settingsPorts()
{
    auto *settings = ServiceRegistry::instance().find<SettingService>();
    if (!settings)
        return {0, 0};
    return {int(settings->getInt(QLatin1String(SettingKeys::kHttpPort)).value_or(0)),
            int(settings->getInt(QLatin1String(SettingKeys::kSocksPort)).value_or(0))};
}

} // namespace

PortChooser::PortChooser()
    : PortChooser(&lsofListing, &settingsPorts)
{
}

PortChooser::PortChooser(Listing listing, UserPorts userPorts)
    : m_listing(std::move(listing))
    , m_userPorts(std::move(userPorts))
{
}

QCoro::Task<PortChooser::Outcome> PortChooser::fetch()
{
    const QString listing = co_await m_listing();
    if (listing.isEmpty())
        co_return Outcome::kept;
    const auto [userHttp, userSocks] = m_userPorts();
    const std::optional<Ports> ports = choose(listing, userHttp, userSocks);
    if (!ports)
        co_return Outcome::exhausted;
    m_ports = *ports;
    co_return Outcome::chosen;
}

std::optional<PortChooser::Ports> PortChooser::choose(const QString &listing, int userHttpPort, int userSocksPort)
{
    // Slots in order HTTP, PAC, SOCKS; 0 is empty. User ports are taken as they are.
    int chosen[3] = {userHttpPort > 0 ? userHttpPort : 0, 0, userSocksPort > 0 ? userSocksPort : 0};
    const auto full = [&] { return chosen[0] && chosen[1] && chosen[2]; };
    int lastUsed = 0;
    for (int p = kFirstPort; p <= kLastPort && !full(); ++p) {
        // Every candidate has five digits, so the match cannot be the start of a longer port
        // number. With 12343 listed and user HTTP port 8080, PAC gets 12344 and SOCKS 12345.
        if (listing.contains(QLatin1Char(':') + QString::number(p)))
            continue;
        if (p == chosen[0] || p == chosen[1] || p == chosen[2] || p == userHttpPort || p == userSocksPort)
            continue;
        for (int &slot : chosen) {
            if (slot == 0) {
                slot = p;
                break;
            }
        }
        lastUsed = p;
    }
    if (!full() || lastUsed >= kLastPort)
        return std::nullopt;
    return Ports{chosen[0], chosen[1], chosen[2]};
}

bool PortChooser::canListen(int port)
{
    // The cast below would wrap 65536 to 0, and listening on port 0 succeeds on whichever port the
    // system picks.
    if (port < 1 || port > 65535)
        return false;
    QTcpServer probe;
    return probe.listen(QHostAddress(QHostAddress::LocalHost), quint16(port));
}
