#pragma once

#include "StreamCipher.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ssr {

// Sending side of a connection: a random IV goes in front of the first
// ciphertext, everything after it is one continuous keystream.
class Encryptor {
public:
    Encryptor(const CipherMethod &method, std::span<const std::uint8_t> key);
    // The IV, to be sent in front of the first ciphertext.
    std::span<const std::uint8_t> iv() const { return {m_iv.data(), m_ivLength}; }
    // Encrypts data in place.
    void encrypt(std::span<std::uint8_t> data) { m_cipher.update(data.data(), data.data(), data.size()); }

private:
    std::array<std::uint8_t, kMaxIvLength> m_iv{};
    std::size_t m_ivLength;
    StreamCipher m_cipher;
};

// Receiving side: the peer's IV is collected from the first bytes of the
// stream (it may arrive split over several reads), the rest is decrypted.
class Decryptor {
public:
    Decryptor(const CipherMethod &method, std::span<const std::uint8_t> key);
    // Decrypts in place; returns the plaintext part of data (empty while the
    // IV is still incomplete).
    std::span<std::uint8_t> decrypt(std::span<std::uint8_t> data);

private:
    const CipherMethod &m_method;
    std::array<std::uint8_t, kMaxKeyLength> m_key{};
    std::array<std::uint8_t, kMaxIvLength> m_iv{};
    std::size_t m_ivReceived = 0;
    StreamCipher m_cipher;
};

} // namespace ssr
