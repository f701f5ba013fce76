#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

// The three local ports of a connection: the proxy listener (HTTP), the PAC
// server and the local client's SOCKS port. Chosen before each connection
// from the ports in use (lsof's listing) and the user's own port settings.
class PortChooser {
public:
    static constexpr int kFirstPort = 12343;
    static constexpr int kLastPort = 20000;

    struct Ports {
        int http = kFirstPort;
        int pac = kFirstPort + 1;
        int socks = kFirstPort + 2;

        bool operator==(const Ports &) const = default;
    };

    // How a choice went.
    enum class Outcome {
        kept,      // nothing was listed (lsof printed nothing or failed): the ports stay
        chosen,    // new ports were taken
        exhausted, // no free port left up to kLastPort: the ports stay
    };

    // lsof's listing of listening TCP ports ("-Fn" form), empty when it failed.
    using Listing = std::function<QCoro::Task<QString>()>;
    // The user's HTTP and SOCKS ports; 0 lets the port be chosen.
    using UserPorts = std::function<std::pair<int, int>()>;

    // lsof and the settings service.
    PortChooser();
    PortChooser(Listing listing, UserPorts userPorts);

    const Ports &ports() const { return m_ports; }
    void setPorts(const Ports &ports) { m_ports = ports; }
    // The listener had to take a port of the system's choosing.
    void setHttpPort(int port) { m_ports.http = port; }

    // Lists the ports in use and chooses (the rule below); stores the ports when chosen.
    QCoro::Task<Outcome> fetch();

    // The rule itself: slots HTTP, PAC, SOCKS; user ports (> 0) are taken as
    // they are; every other slot gets the next candidate from kFirstPort on
    // that is not listed and not a user port. None when the candidates run
    // out (the last one needed being kLastPort counts as running out).
    static std::optional<Ports> choose(const QString &listing, int userHttpPort, int userSocksPort);

    // Whether a listener could take the port on loopback now.
    static bool canListen(int port);

private:
    Listing m_listing;
    UserPorts m_userPorts;
    Ports m_ports;
};
