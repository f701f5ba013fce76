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
        std::lock_guard lock(m_mutex);
        KeyedContexts &set = find(name, key, encrypt);
        from = &set;
        if (!set.idle.empty()) {
            EVP_CIPHER_CTX *ctx = set.idle.back();
            set.idle.pop_back();
            return ctx;
        }
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        if (!ctx)
            throw std::runtime_error("out of memory");
        bool ok = EVP_CipherInit_ex2(ctx, set.cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) == 1;
        // Only ECB contexts pad, and they are given whole blocks only.
        ok = ok && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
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

void StreamCipher::take(const char *name, std::span<const std::uint8_t> key, bool encrypt)
{
    m_ctx = contextPool().take(name, key, encrypt, m_pool);
}

void StreamCipher::setIv(const std::uint8_t *iv)
{
    if (EVP_CipherInit_ex2(m_ctx, nullptr, nullptr, iv, -1, nullptr) != 1) {
        release();
        throw std::runtime_error("cipher initialisation failed");
    }
}

void StreamCipher::start(const CipherMethod &method, std::span<const std::uint8_t> key,
                         std::span<const std::uint8_t> iv, bool encrypt)
{
    if (key.size() != method.keyLength || iv.size() != method.ivLength)
        throw std::runtime_error("wrong key or IV length for " + std::string(method.name));
    release();
    m_method = method.engine;
    m_position = 0;
    switch (method.engine) {
    case CipherEngine::OpenSsl:
        if (!encrypt && method.ecbName) {
            take(method.ecbName, key, true);
            m_blockSize = static_cast<std::size_t>(EVP_CIPHER_CTX_get_block_size(m_ctx));
            if (m_blockSize != iv.size()) {
                release();
                throw std::runtime_error("wrong IV length for " + std::string(method.name));
            }
            std::memcpy(m_previous.data(), iv.data(), iv.size());
            m_engine = Engine::CfbDecrypt;
            return;
        }
        take(method.evpName, key, encrypt);
        m_engine = Engine::Evp;
        setIv(iv.data());
        return;
    case CipherEngine::ChaCha20:
    case CipherEngine::ChaCha20Ietf: {
        // OpenSSL's IV is a 32-bit little-endian block counter and a 96-bit
        // nonce, the counter carrying into the nonce's first word: with the
        // original 8-byte nonce in the last eight bytes that is its 64-bit
        // counter.
        std::array<std::uint8_t, 16> counterAndNonce{};
        std::memcpy(counterAndNonce.data() + counterAndNonce.size() - iv.size(), iv.data(), iv.size());
        take(method.evpName, key, encrypt);
        m_engine = Engine::Evp;
        setIv(counterAndNonce.data());
        return;
    }
    case CipherEngine::Rc4Md5: {
        // The RC4 key is MD5(key || iv), so every connection gets its own.
        std::array<std::uint8_t, kMaxKeyLength + kMaxIvLength> material{};
        std::memcpy(material.data(), key.data(), key.size());
        std::memcpy(material.data() + key.size(), iv.data(), iv.size());
        std::array<std::uint8_t, 16> rc4Key{};
        unsigned int length = 0;
        if (EVP_Digest(material.data(), key.size() + iv.size(), rc4Key.data(), &length, EVP_md5(), nullptr) != 1)
            throw std::runtime_error("MD5 is not available");
        take(method.evpName, {}, encrypt);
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
        std::memcpy(m_key.data(), key.data(), std::min(key.size(), m_key.size()));
        std::memcpy(m_nonce.data(), iv.data(), std::min(iv.size(), m_nonce.size()));
        m_engine = Engine::Sodium;
        return;
    }
    throw std::runtime_error("unknown cipher engine");
}

void StreamCipher::update(const std::uint8_t *in, std::uint8_t *out, std::size_t n)
{
    switch (m_engine) {
    case Engine::Evp:
        evpUpdate(in, out, n);
        break;
    case Engine::CfbDecrypt:
        cfbDecrypt(in, out, n);
        break;
    case Engine::Sodium:
        sodiumUpdate(in, out, n);
        break;
    case Engine::None:
        throw std::runtime_error("cipher not started");
    }
    m_position += n;
}

namespace {

void evpCall(EVP_CIPHER_CTX *ctx, const std::uint8_t *in, std::uint8_t *out, std::size_t n)
{
    while (n > 0) {
        const int part = static_cast<int>(std::min<std::size_t>(n, INT_MAX / 2));
        int written = 0;
        if (EVP_CipherUpdate(ctx, out, &written, in, part) != 1 || written != part)
            throw std::runtime_error("cipher update failed");
        in += part;
        out += part;
        n -= static_cast<std::size_t>(part);
    }
}

// out = in ^ keystream, eight bytes at a time; out may equal in.
void xorInto(std::uint8_t *out, const std::uint8_t *in, const std::uint8_t *keystream, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, in + i, 8);
        std::memcpy(&b, keystream + i, 8);
        a ^= b;
        std::memcpy(out + i, &a, 8);
    }
    for (; i < n; ++i)
        out[i] = in[i] ^ keystream[i];
}

} // namespace

void StreamCipher::evpUpdate(const std::uint8_t *in, std::uint8_t *out, std::size_t n)
{
    // The IETF variant has a 32-bit block counter: 256 GiB per direction.
    // OpenSSL would carry on into the nonce instead of stopping.
    if (m_method == CipherEngine::ChaCha20Ietf && m_position + n > (std::uint64_t{1} << 32) * kBlock)
        throw std::runtime_error("chacha20-ietf keystream exhausted");
    evpCall(m_ctx, in, out, n);
}

void StreamCipher::cfbDecrypt(const std::uint8_t *in, std::uint8_t *out, std::size_t n)
{
    const std::size_t block = m_blockSize;
    std::size_t used = static_cast<std::size_t>(m_position % block);
    if (used != 0) {
        // The rest of the block begun by the last call.
        const std::size_t take = std::min(block - used, n);
        for (std::size_t i = 0; i < take; ++i) {
            const std::uint8_t c = in[i];
            out[i] = c ^ m_block[used + i];
            m_current[used + i] = c;
        }
        in += take;
        out += take;
        n -= take;
        if (used + take == block)
            m_previous = m_current;
    }
    // Whole blocks, a piece at a time: the keystream of a piece is the
    // previous ciphertext block followed by all but the piece's last block.
    constexpr std::size_t kPiece = 4096;
    std::array<std::uint8_t, kPiece> keystream;
    while (n >= block) {
        const std::size_t bytes = std::min(n / block * block, kPiece);
        evpCall(m_ctx, m_previous.data(), keystream.data(), block);
        evpCall(m_ctx, in, keystream.data() + block, bytes - block);
        std::memcpy(m_previous.data(), in + bytes - block, block); // before out overwrites in
        xorInto(out, in, keystream.data(), bytes);
        in += bytes;
        out += bytes;
        n -= bytes;
    }
    if (n > 0) {
        evpCall(m_ctx, m_previous.data(), m_block.data(), block);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t c = in[i];
            out[i] = c ^ m_block[i];
            m_current[i] = c;
        }
    }
}

void StreamCipher::sodiumUpdate(const std::uint8_t *in, std::uint8_t *out, std::size_t n)
{
    std::uint64_t position = m_position;
    const std::size_t offset = static_cast<std::size_t>(position % kBlock);
    if (offset != 0) {
        const std::size_t take = std::min(kBlock - offset, n);
        xorInto(out, in, m_block.data() + offset, take);
        in += take;
        out += take;
        n -= take;
        position += take;
    }
    const std::size_t whole = n / kBlock * kBlock;
    if (whole > 0) {
        crypto_stream_salsa20_xor_ic(out, in, whole, m_nonce.data(), position / kBlock, m_key.data());
        in += whole;
        out += whole;
        n -= whole;
        position += whole;
    }
    if (n > 0) {
        m_block.fill(0);
        crypto_stream_salsa20_xor_ic(m_block.data(), m_block.data(), kBlock, m_nonce.data(), position / kBlock,
                                     m_key.data());
        xorInto(out, in, m_block.data(), n);
    }
}

} // namespace ssr
