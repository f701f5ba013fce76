#pragma once

#include "StreamCipher.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ssr {

// Sending side of a connection: a random IV goes in front of the first
// ciphertext, everything after it is one continuous keystream.
class Encryptor {
public:
    Encryptor(const CipherMethod &method, std::span<const std::uint8_t> key);
    // Encrypts data in place. Returns the bytes to send: data itself, or for
    // the first call a view of an own buffer holding IV + ciphertext (valid
    // until the next call).
    std::span<std::uint8_t> encrypt(std::span<std::uint8_t> data);
    std::span<const std::uint8_t> iv() const { return m_iv; }

private:
    std::vector<std::uint8_t> m_iv;
    std::unique_ptr<StreamCipher> m_cipher;
    std::vector<std::uint8_t> m_first;
    bool m_ivSent = false;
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
    std::vector<std::uint8_t> m_key;
    std::vector<std::uint8_t> m_iv;
    std::unique_ptr<StreamCipher> m_cipher;
};

} // namespace ssr
