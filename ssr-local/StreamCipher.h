#pragma once

#include "CipherMethod.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace ssr {

// The keystream of one direction of a connection. update() may be called with
// any chunk sizes; the result equals one call over the concatenated input.
class StreamCipher {
public:
    virtual ~StreamCipher() = default;
    // Encrypts or decrypts n bytes; out may equal in.
    virtual void update(const std::uint8_t *in, std::uint8_t *out, std::size_t n) = 0;

    // Throws std::runtime_error when the cipher cannot be set up.
    static std::unique_ptr<StreamCipher> create(const CipherMethod &method, std::span<const std::uint8_t> key,
                                                std::span<const std::uint8_t> iv, bool encrypt);
};

} // namespace ssr
