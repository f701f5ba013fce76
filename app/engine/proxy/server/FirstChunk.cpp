/*
 * Sorts a client by comparing the bytes of its first chunk with fixed patterns: SOCKS5 greetings
 * first, then CONNECT, then the plain HTTP methods. No state is kept between calls.
 */
#include "proxy/server/FirstChunk.h"

#include <array>

RequestKind classifyFirstChunk(QByteArrayView chunk)
{
    // The lengths are written out because these greetings contain zero bytes, where a length
    // measured as for a C string would stop short.
    static constexpr std::array<QByteArrayView, 3> greetings{
        QByteArrayView("\x05\x01\x00", 3),     // no authentication
        QByteArrayView("\x05\x02\x00\x01", 4), // no authentication or GSSAPI
        QByteArrayView("\x05\x02\x00\x02", 4), // no authentication or user name and password
    };
    for (const auto &greeting : greetings) {
        if (chunk == greeting)
            return RequestKind::Socks;
    }
    if (chunk.startsWith("CONNECT"))
        return RequestKind::Https;
    static constexpr std::array<QByteArrayView, 8> methods{
        "GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "TRACE", "PATCH",
    };
    for (const auto &method : methods) {
        if (chunk.startsWith(method))
            return RequestKind::Http;
    }
    return RequestKind::Unknown;
}

const char *requestKindName(RequestKind kind)
{
    switch (kind) {
    case RequestKind::Socks:
        return "socks5";
    case RequestKind::Https:
        return "https";
    case RequestKind::Http:
        return "http";
    case RequestKind::Unknown:
        break;
    }
    return "unknown";
}
