#pragma once

#include "CipherMethod.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct evp_cipher_ctx_st;

namespace ssr {

struct KeyedContexts;

// The keystream of one direction of a connection. update() may be called with
// any chunk sizes; the result equals one call over the concatenated input.
// Holds no heap memory of its own: OpenSSL contexts come from a process-wide
// pool that keeps them keyed, so a new connection only sets its IV.
class StreamCipher {
public:
    StreamCipher() = default;
    ~StreamCipher();
    StreamCipher(const StreamCipher &) = delete;
    StreamCipher &operator=(const StreamCipher &) = delete;

    // Starts the keystream of this key and IV; a started cipher is restarted.
    // Throws std::runtime_error when the cipher cannot be set up.
    void start(const CipherMethod &method, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
               bool encrypt);
    bool started() const { return m_engine != Engine::None; }
    // Encrypts or decrypts n bytes; out may equal in.
    void update(const std::uint8_t *in, std::uint8_t *out, std::size_t n);

private:
    enum class Engine { None, Evp, CfbDecrypt, Sodium };
    static constexpr std::size_t kBlock = 64;

    void release();
    void take(const char *name, std::span<const std::uint8_t> key, bool encrypt);
    void setIv(const std::uint8_t *iv);
    void evpUpdate(const std::uint8_t *in, std::uint8_t *out, std::size_t n);
    void cfbDecrypt(const std::uint8_t *in, std::uint8_t *out, std::size_t n);
    void sodiumUpdate(const std::uint8_t *in, std::uint8_t *out, std::size_t n);

    Engine m_engine = Engine::None;
    CipherEngine m_method = CipherEngine::OpenSsl;
    evp_cipher_ctx_st *m_ctx = nullptr;
    KeyedContexts *m_pool = nullptr; // where m_ctx goes back to
    std::uint64_t m_position = 0;    // bytes so far
    // CFB decryption: keystream block i is the cipher applied to ciphertext
    // block i - 1 (the IV for the first), so the keystream of all whole
    // blocks in a chunk comes from one ECB call. Kept across calls: the last
    // whole ciphertext block, and the current block's keystream and
    // ciphertext so far.
    std::size_t m_blockSize = 0;
    std::array<std::uint8_t, kMaxIvLength> m_previous{};
    std::array<std::uint8_t, kMaxIvLength> m_current{};
    // Keystream of the block in progress: a CFB block, or for Salsa20 a
    // 64-byte block, as libsodium's stream functions start at a block
    // boundary.
    std::array<std::uint8_t, kBlock> m_block{};
    std::array<std::uint8_t, kMaxKeyLength> m_key{};
    std::array<std::uint8_t, 8> m_nonce{};
};

} // namespace ssr
