/*
 * Parses the two client messages of a SOCKS5 handshake from the bytes received so far, and builds
 * the reply. The parsers keep no state: after NeedMore the caller passes the same bytes again with
 * more behind them, and after Done it skips the consumed bytes. The address block that
 * parseRequest() returns is the form describeAddress() reads.
 */
#include "SocksRequest.h"

#include <cstdio>

namespace ssr::socks {
namespace {
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kConnect = 1;
constexpr std::uint8_t kIPv4 = 1;
constexpr std::uint8_t kDomain = 3;
constexpr std::uint8_t kIPv6 = 4;
} // namespace

Greeting parseGreeting(std::span<const std::uint8_t> data)
{
    Greeting result;
    if (data.empty())
        return result;
    if (data[0] != kVersion) {
        result.status = Parse::Fail;
        return result;
    }
    if (data.size() < 2)
        return result;
    const std::size_t count = data[1];
    // A count of 0 completes the greeting after two bytes, with no method offered.
    if (data.size() < 2 + count)
        return result;
    for (std::size_t i = 0; i < count; ++i) {
        if (data[2 + i] == kNoAuthentication)
            result.noAuthenticationOffered = true;
    }
    result.status = Parse::Done;
    result.consumed = 2 + count;
    return result;
}

Request parseRequest(std::span<const std::uint8_t> data)
{
    Request result;
    auto fail = [&result](std::uint8_t code) {
        result.status = Parse::Fail;
        result.failReply = code;
        return result;
    };
    if (data.empty())
        return result;
    if (data[0] != kVersion)
        return fail(0);
    if (data.size() < 4)
        return result;
    // Judged before the address is complete, so an unsupported command is refused without waiting
    // for the rest.
    if (data[1] != kConnect)
        return fail(CommandNotSupported);
    std::size_t addressLength = 0;
    switch (data[3]) {
    case kIPv4:
        addressLength = 1 + 4 + 2;
        break;
    case kIPv6:
        addressLength = 1 + 16 + 2;
        break;
    case kDomain:
        if (data.size() < 5)
            return result;
        if (data[4] == 0)
            return fail(GeneralFailure);
        // Type, length byte, name and port: "example.com" has 11 bytes, so the block is 1 + 1 + 11
        // + 2 = 15 and the request 18.
        addressLength = 1 + 1 + data[4] + 2;
        break;
    default:
        return fail(AddressTypeNotSupported);
    }
    if (data.size() < 3 + addressLength)
        return result;
    result.status = Parse::Done;
    result.consumed = 3 + addressLength;
    result.address = data.subspan(3, addressLength);
    return result;
}

std::string describeAddress(std::span<const std::uint8_t> address)
{
    if (address.size() < 3)
        return "?";
    const std::size_t portAt = address.size() - 2;
    // Network byte order: 0x01 0xBB gives 1 * 256 + 187 = 443.
    const unsigned port = (unsigned{address[portAt]} << 8) | address[portAt + 1];
    std::string host;
    char part[24];
    if (address[0] == kIPv4 && address.size() == 7) {
        std::snprintf(part, sizeof part, "%u.%u.%u.%u", address[1], address[2], address[3], address[4]);
        host = part;
    } else if (address[0] == kIPv6 && address.size() == 19) {
        host = "[";
        for (int i = 0; i < 8; ++i) {
            std::snprintf(part, sizeof part, i ? ":%x" : "%x", (unsigned{address[1 + 2 * i]} << 8) | address[2 + 2 * i]);
            host += part;
        }
        host += "]";
    } else if (address[0] == kDomain && address.size() == std::size_t{address[1]} + 4) {
        for (std::size_t i = 2; i < portAt; ++i) {
            const char c = static_cast<char>(address[i]);
            // The name comes from the client; spaces, control characters and non-ASCII bytes must
            // not get into a message.
            host += (c >= 0x21 && c <= 0x7e) ? c : '?';
        }
    } else {
        return "?";
    }
    return host + ":" + std::to_string(port);
}

std::array<std::uint8_t, 10> reply(std::uint8_t code)
{
    return {kVersion, code, 0x00, kIPv4, 0, 0, 0, 0, 0, 0};
}

} // namespace ssr::socks
