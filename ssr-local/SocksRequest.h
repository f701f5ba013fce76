#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ssr::socks {

enum class Parse { NeedMore, Done, Fail };

// Reply codes of RFC 1928.
enum Reply : std::uint8_t {
    Succeeded = 0x00,
    GeneralFailure = 0x01,
    NetworkUnreachable = 0x03,
    HostUnreachable = 0x04,
    ConnectionRefused = 0x05,
    TtlExpired = 0x06,
    CommandNotSupported = 0x07,
    AddressTypeNotSupported = 0x08,
};

inline constexpr std::uint8_t kNoAuthentication = 0x00;
inline constexpr std::uint8_t kNoAcceptableMethod = 0xFF;
// The answers to a greeting.
inline constexpr std::array<std::uint8_t, 2> kChooseNoAuthentication{5, kNoAuthentication};
inline constexpr std::array<std::uint8_t, 2> kRefuseMethods{5, kNoAcceptableMethod};

struct Greeting {
    Parse status = Parse::NeedMore;
    std::size_t consumed = 0;
    bool noAuthenticationOffered = false;
};

// Version 5, method count, methods. Fail means "not SOCKS5".
Greeting parseGreeting(std::span<const std::uint8_t> data);

struct Request {
    Parse status = Parse::NeedMore;
    std::size_t consumed = 0;
    // On Fail: the reply code to send, or 0 when the input is not SOCKS5 at
    // all and the connection is simply closed.
    std::uint8_t failReply = 0;
    // On Done: address type, address and port exactly as the server expects
    // them at the start of the stream (a view of the parsed input).
    std::span<const std::uint8_t> address;
};

// Version 5, CONNECT, reserved, address type (IPv4, domain, IPv6), address, port.
Request parseRequest(std::span<const std::uint8_t> data);

// The target of an address block, for messages ("example.com:443", "[::1]:80").
std::string describeAddress(std::span<const std::uint8_t> address);

// The 10-byte reply with an IPv4 bound address 0.0.0.0:0; the application's
// own SOCKS5 client accepts only this form.
std::array<std::uint8_t, 10> reply(std::uint8_t code);

} // namespace ssr::socks
