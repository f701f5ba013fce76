#pragma once

#include <QCoro/QCoroTask>

// The library's end of the "vpn" channel.
class VpnChannel {
public:
    static constexpr char kChannel[] = "net.tiroapp.tiro.channels/vpn";

    static VpnChannel &instance();

    // Asks the host to move the application to the background; false when
    // the host did not (or cannot) do it.
    QCoro::Task<bool> moveToBackground();
};
