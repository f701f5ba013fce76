#pragma once

#include <cstdint>
#include <span>

namespace ssr {

// One transforming stage on a connection's path. A protocol plug-in sits
// between the application's bytes and the cipher, an obfuscation plug-in
// between the cipher and the socket:
//   client -> protocol.encode -> encrypt -> obfs.encode -> server
//   server -> obfs.decode -> decrypt -> protocol.decode -> client
// Both calls return the bytes to pass on: data itself (changed in place) or
// a view of the stage's own buffer, valid until the next call. A decode may
// return nothing while it waits for more input; malformed input throws
// std::runtime_error, which closes the connection.
class StreamStage {
public:
    virtual ~StreamStage() = default;
    virtual std::span<std::uint8_t> encode(std::span<std::uint8_t> data) = 0;
    virtual std::span<std::uint8_t> decode(std::span<std::uint8_t> data) = 0;
};

// Passes bytes on unchanged ("origin" protocol, "plain" obfuscation).
class IdentityStage final : public StreamStage {
public:
    std::span<std::uint8_t> encode(std::span<std::uint8_t> data) override { return data; }
    std::span<std::uint8_t> decode(std::span<std::uint8_t> data) override { return data; }
};

} // namespace ssr
