/*
 * Gives the fixed lower-case word for a connection state, or "unknown" for a value outside the
 * enum.
 */
#include "proxy/ProxyState.h"

const char *toString(ProxyState state)
{
    switch (state) {
    case ProxyState::disconnected:
        return "disconnected";
    case ProxyState::connecting:
        return "connecting";
    case ProxyState::connected:
        return "connected";
    case ProxyState::disconnecting:
        return "disconnecting";
    }
    return "unknown";
}
