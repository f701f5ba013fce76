/*
 * Encrypts or decrypts one direction of a byte stream through one of two libraries. start()
 * chooses: an OpenSSL context is borrowed from a mutex-guarded pool shared by the process and goes
 * back through release(), while the libsodium ciphers keep key, nonce and byte position in the
 * object itself. update() hands the data to the context or, for libsodium, works out block and
 * offset from the position. It throws unless start() has succeeded first.
 */
#include "StreamCipher.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace ssr {

// Idle OpenSSL contexts of one cipher, direction and key. Fetching the cipher
// and expanding the key cost far more than giving a ready context a new IV.
struct KeyedContexts {
    const char *name = nullptr; // as the method names it
    EVP_CIPHER *cipher = nullptr;
    bool encrypt = true;
    bool keyed = false; // rc4-md5 derives a key per connection instead
    std::array<std::uint8_t, kMaxKeyLength> key{};
    std::size_t keyLength = 0;
    std::vector<EVP_CIPHER_CTX *> idle;
};

namespace {

// All idle contexts of the process, released at exit before OpenSSL's own
// clean-up runs.
class ContextPool {
public:
    // Reaches only contexts that were given back, so a cipher that holds one must be destroyed
    // before the pool.
    ~ContextPool()
    {
        for (auto &set : m_sets) {
            for (EVP_CIPHER_CTX *ctx : set.idle)
                EVP_CIPHER_CTX_free(ctx);
            EVP_CIPHER_free(set.cipher);
        }
    }

    // A context of this cipher and direction, keyed when key is not empty;
    // the IV is still to be set.
    EVP_CIPHER_CTX *take(const char *name, std::span<const std::uint8_t> key, bool encrypt, KeyedContexts *&from)
    {
        // Held through the fetch and the key set-up too, so two threads asking for the same new
        // set cannot both add it.
        std::lock_guard lock(m_mutex);
        KeyedContexts &set = find(name, key, encrypt);
        from = &set;
        if (!set.idle.empty()) {
            EVP_CIPHER_CTX *ctx = set.idle.back();
            // The context still carries the stream state of its last connection; start() must set
            // an IV, or for RC4 a key, before it is used.
            set.idle.pop_back();
            return ctx;
        }
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        if (!ctx)
            throw std::runtime_error("out of memory");
        bool ok = EVP_CipherInit_ex2(ctx, set.cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) == 1;
        // -1 leaves the direction set by the first call as it is.
        if (ok && set.keyed)
            ok = EVP_CipherInit_ex2(ctx, nullptr, key.data(), nullptr, -1, nullptr) == 1;
        if (!ok) {
            EVP_CIPHER_CTX_free(ctx);
            throw std::runtime_error("cipher initialisation failed");
        }
        return ctx;
    }

    void give(KeyedContexts *set, EVP_CIPHER_CTX *ctx)
    {
        std::lock_guard lock(m_mutex);
        set->idle.push_back(ctx);
    }

private:
    KeyedContexts &find(const char *name, std::span<const std::uint8_t> key, bool encrypt)
    {
        for (auto &set : m_sets) {
            // For an unkeyed set both key ranges are empty, so name and direction alone decide.
            if (set.encrypt == encrypt && std::strcmp(set.name, name) == 0 && set.keyed == !key.empty() &&
                std::equal(key.begin(), key.end(), set.key.begin(), set.key.begin() + set.keyLength))
                return set;
        }
        EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
        if (!cipher)
            throw std::runtime_error(std::string("OpenSSL does not provide ") + name);
        KeyedContexts &set = m_sets.emplace_back();
        // Only the pointer is kept, so the name must live as long as the pool.
        set.name = name;
        set.cipher = cipher;
        set.encrypt = encrypt;
        set.keyed = !key.empty();
        set.keyLength = std::min(key.size(), set.key.size());
        std::copy_n(key.begin(), set.keyLength, set.key.begin());
        return set;
    }

    std::list<KeyedContexts> m_sets; // stable addresses for the ciphers' back pointers
    std::mutex m_mutex;
};

ContextPool &contextPool()
{
    static ContextPool pool;
    return pool;
}

} // namespace

// Wipes the key and the leftover keystream held in the object. A pooled context goes back with its
// key still set, ready for the next connection.
StreamCipher::~StreamCipher()
{
    release();
    sodium_memzero(m_key.data(), m_key.size());
    sodium_memzero(m_block.data(), m_block.size());
}

// Does nothing to the pool when no context is held, so the destructor, a restart and the error
// paths can all call it. Afterwards update() throws until the next start().
void StreamCipher::release()
{
    if (m_ctx)
        contextPool().give(m_pool, m_ctx);
    m_ctx = nullptr;
    m_pool = nullptr;
    m_engine = Engine::None;
}

void StreamCipher::start(const CipherMethod &method, std::span<const std::uint8_t> key,
                         std::span<const std::uint8_t> iv, bool encrypt)
{
    // Checked before release(), so a call with wrong lengths leaves a running cipher as it was.
    if (key.size() != method.keyLength || iv.size() != method.ivLength)
        throw std::runtime_error("wrong key or IV length for " + std::string(method.name));
    release();
    m_method = method.engine;
    switch (method.engine) {
    case CipherEngine::OpenSsl:
        m_ctx = contextPool().take(method.evpName, key, encrypt, m_pool);
        m_engine = Engine::Evp;
        // The null cipher and key keep what the pooled context already has; only the IV is
        // replaced.
        if (EVP_CipherInit_ex2(m_ctx, nullptr, nullptr, iv.data(), -1, nullptr) != 1) {
            release();
            throw std::runtime_error("cipher initialisation failed");
        }
        return;
    case CipherEngine::Rc4Md5: {
        // The RC4 key is MD5(key || iv), so every connection gets its own.
        std::array<std::uint8_t, kMaxKeyLength + kMaxIvLength> material{};
        std::memcpy(material.data(), key.data(), key.size());
        std::memcpy(material.data() + key.size(), iv.data(), iv.size());
        std::array<std::uint8_t, 16> rc4Key{};
        unsigned int length = 0;
        // Hashes only the bytes in use, not the zero padding behind them.
        if (EVP_Digest(material.data(), key.size() + iv.size(), rc4Key.data(), &length, EVP_md5(), nullptr) != 1)
            throw std::runtime_error("MD5 is not available");
        // The empty key asks for an unkeyed context: a set for each derived key would hardly ever
        // be used again.
        m_ctx = contextPool().take(method.evpName, {}, encrypt, m_pool);
        m_engine = Engine::Evp;
        // RC4 takes the key length from the key it is given.
        bool ok = static_cast<std::size_t>(EVP_CIPHER_CTX_get_key_length(m_ctx)) == rc4Key.size() ||
                  EVP_CIPHER_CTX_set_key_length(m_ctx, static_cast<int>(rc4Key.size())) == 1;
        ok = ok && EVP_CipherInit_ex2(m_ctx, nullptr, rc4Key.data(), nullptr, -1, nullptr) == 1;
        sodium_memzero(rc4Key.data(), rc4Key.size());
        if (!ok) {
            release();
            throw std::runtime_error("cipher initialisation failed");
        }
        return;
    }
    case CipherEngine::Salsa20:
    case CipherEngine::ChaCha20:
    case CipherEngine::ChaCha20Ietf:
        std::memcpy(m_key.data(), key.data(), std::min(key.size(), m_key.size()));
        m_nonce.fill(0);
        // Salsa20 and the original ChaCha20 read 8 bytes of this array as their nonce, the IETF
        // variant all 12.
        std::memcpy(m_nonce.data(), iv.data(), std::min(iv.size(), m_nonce.size()));
        m_position = 0;
        m_engine = Engine::Sodium;
        return;
    }
    throw std::runtime_error("unknown cipher engine");
}

void StreamCipher::update(const std::uint8_t *in, std::uint8_t *out, std::size_t n)
{
    if (m_engine == Engine::Evp) {
        while (n > 0) {
            // OpenSSL takes the length as an int, so larger inputs go through in parts.
            const int part = static_cast<int>(std::min<std::size_t>(n, INT_MAX / 2));
            int written = 0;
            if (EVP_CipherUpdate(m_ctx, out, &written, in, part) != 1 || written != part)
                throw std::runtime_error("cipher update failed");
            in += part;
            out += part;
            n -= static_cast<std::size_t>(part);
        }
        return;
    }
    if (m_engine != Engine::Sodium)
        throw std::runtime_error("cipher not started");
    // After 100 bytes the offset is 36 in block 1. A call with 50 more takes the 28 bytes left in
    // m_block, finds no whole block, then makes block 2 for the last 22 and ends at position 150.
    std::size_t offset = static_cast<std::size_t>(m_position % kBlock);
    if (offset != 0) {
        const std::size_t take = std::min(kBlock - offset, n);
        for (std::size_t i = 0; i < take; ++i)
            out[i] = in[i] ^ m_block[offset + i];
        in += take;
        out += take;
        n -= take;
        m_position += take;
    }
    // If bytes are left here, the position is at a block boundary, so the divisions by kBlock
    // below are exact.
    const std::size_t whole = n / kBlock * kBlock;
    if (whole > 0) {
        sodiumXor(out, in, whole, m_position / kBlock);
        in += whole;
        out += whole;
        n -= whole;
        m_position += whole;
    }
    if (n > 0) {
        // XOR with zeros yields the bare keystream block; what this call does not use of it serves
        // the next one.
        m_block.fill(0);
        sodiumXor(m_block.data(), m_block.data(), kBlock, m_position / kBlock);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = in[i] ^ m_block[i];
        m_position += n;
    }
}

void StreamCipher::sodiumXor(std::uint8_t *out, const std::uint8_t *in, std::size_t n, std::uint64_t block)
{
    switch (m_method) {
    case CipherEngine::Salsa20:
        crypto_stream_salsa20_xor_ic(out, in, n, m_nonce.data(), block, m_key.data());
        break;
    case CipherEngine::ChaCha20:
        crypto_stream_chacha20_xor_ic(out, in, n, m_nonce.data(), block, m_key.data());
        break;
    default:
        // The IETF variant has a 32-bit block counter: 256 GiB per direction.
        if (block + (n + kBlock - 1) / kBlock > (std::uint64_t{1} << 32))
            throw std::runtime_error("chacha20-ietf keystream exhausted");
        // The check above keeps block below 2^32, so the cast loses nothing; block 2^32 - 1 is the
        // last usable one.
        crypto_stream_chacha20_ietf_xor_ic(out, in, n, m_nonce.data(), static_cast<std::uint32_t>(block),
                                           m_key.data());
        break;
    }
}

} // namespace ssr
