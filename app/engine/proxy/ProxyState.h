#pragma once

// Where a connection stands; screens use the positions 0 to 3.
enum class ProxyState { disconnected, connecting, connected, disconnecting };

// all: every connection goes through the proxy ("global");
// smart: the system follows the PAC file ("auto").
enum class ProxyMode { all, smart };

const char *toString(ProxyState state);
