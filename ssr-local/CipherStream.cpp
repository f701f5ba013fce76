/*
 * Starts one stream cipher for each direction of a connection, each with its own IV. The sending
 * side draws its IV from a generator shared by all connections of a thread and starts at once. The
 * receiving side must hold a copy of the key until the peer's IV is complete, and starts only
 * then.
 */
#include "CipherStream.h"

#include <openssl/rand.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ssr {
namespace {

// IVs are cut from a ChaCha20 keystream under a key drawn once per thread
// from OpenSSL's generator: as unpredictable, but without RAND_bytes' fork
// check, a system call on every connection (tr-ss-local never forks).
class IvSource {
public:
    IvSource()
    {
        if (sodium_init() < 0 || RAND_bytes(m_key.data(), static_cast<int>(m_key.size())) != 1)
            throw std::runtime_error("no random bytes for the IV");
    }
    ~IvSource() { sodium_memzero(m_key.data(), m_key.size()); }

    void fill(std::span<std::uint8_t> out)
    {
        // The counter fills the first 8 nonce bytes and the rest stay zero. It moves on with every
        // call, so two IVs of one thread never share a keystream.
        std::array<std::uint8_t, crypto_stream_chacha20_ietf_NONCEBYTES> nonce{};
        const std::uint64_t counter = m_counter++;
        std::memcpy(nonce.data(), &counter, sizeof counter);
        crypto_stream_chacha20_ietf(out.data(), out.size(), nonce.data(), m_key.data());
    }

private:
    std::array<std::uint8_t, crypto_stream_chacha20_ietf_KEYBYTES> m_key{};
    std::uint64_t m_counter = 0;
};

} // namespace

Encryptor::Encryptor(const CipherMethod &method, std::span<const std::uint8_t> key)
    : m_ivLength(method.ivLength)
{
    if (m_ivLength > m_iv.size())
        throw std::runtime_error("wrong IV length for " + std::string(method.name));
    thread_local IvSource source;
    source.fill({m_iv.data(), m_ivLength});
    m_cipher.start(method, key, iv(), true);
}

Decryptor::Decryptor(const CipherMethod &method, std::span<const std::uint8_t> key)
    : m_method(method)
{
    if (key.size() > m_key.size() || method.ivLength > m_iv.size())
        throw std::runtime_error("wrong key or IV length for " + std::string(method.name));
    std::copy(key.begin(), key.end(), m_key.begin());
}

// With a 16-byte IV, a first read of 10 bytes is used up whole and yields an empty span; a second
// read of 100 gives 6 to the IV and returns 94 decrypted.
std::span<std::uint8_t> Decryptor::decrypt(std::span<std::uint8_t> data)
{
    if (!m_cipher.started()) {
        const std::size_t take = std::min(m_method.ivLength - m_ivReceived, data.size());
        std::copy_n(data.begin(), take, m_iv.begin() + static_cast<std::ptrdiff_t>(m_ivReceived));
        m_ivReceived += take;
        data = data.subspan(take);
        if (m_ivReceived < m_method.ivLength)
            return {};
        m_cipher.start(m_method, {m_key.data(), m_method.keyLength}, {m_iv.data(), m_method.ivLength}, false);
        // Later calls skip this block, so the key copy is not needed again.
        sodium_memzero(m_key.data(), m_key.size());
    }
    m_cipher.update(data.data(), data.data(), data.size());
    return data;
}

} // namespace ssr
