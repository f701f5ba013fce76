#include "StreamCipher.h"

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace ssr {
namespace {

// Fetched ciphers are reused: fetching by name on every connection is costly.
// They are released at exit, before OpenSSL's own clean-up runs.
class CipherCache {
public:
    ~CipherCache()
    {
        for (auto &[name, cipher] : m_ciphers)
            EVP_CIPHER_free(cipher);
    }
    const EVP_CIPHER *get(const char *name)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_ciphers.find(name);
        if (found != m_ciphers.end())
            return found->second;
        EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
        if (!cipher)
            throw std::runtime_error(std::string("OpenSSL does not provide ") + name);
        m_ciphers.emplace(name, cipher);
        return cipher;
    }

private:
    std::map<std::string, EVP_CIPHER *> m_ciphers;
    std::mutex m_mutex;
};

const EVP_CIPHER *fetchCipher(const char *name)
{
    static CipherCache cache;
    return cache.get(name);
}

class EvpStream final : public StreamCipher {
public:
    EvpStream(const EVP_CIPHER *cipher, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
              bool encrypt)
        : m_ctx(EVP_CIPHER_CTX_new())
    {
        if (!m_ctx)
            throw std::runtime_error("out of memory");
        bool ok = EVP_CipherInit_ex2(m_ctx, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) == 1;
        // RC4 takes the key length from the key it is given.
        if (ok && static_cast<std::size_t>(EVP_CIPHER_CTX_get_key_length(m_ctx)) != key.size())
            ok = EVP_CIPHER_CTX_set_key_length(m_ctx, static_cast<int>(key.size())) == 1;
        ok = ok && EVP_CipherInit_ex2(m_ctx, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), -1, nullptr) == 1;
        if (!ok) {
            EVP_CIPHER_CTX_free(m_ctx);
            throw std::runtime_error("cipher initialisation failed");
        }
    }
    ~EvpStream() override { EVP_CIPHER_CTX_free(m_ctx); }

    void update(const std::uint8_t *in, std::uint8_t *out, std::size_t n) override
    {
        while (n > 0) {
            const int part = static_cast<int>(std::min<std::size_t>(n, INT_MAX / 2));
            int written = 0;
            if (EVP_CipherUpdate(m_ctx, out, &written, in, part) != 1 || written != part)
                throw std::runtime_error("cipher update failed");
            in += part;
            out += part;
            n -= static_cast<std::size_t>(part);
        }
    }

private:
    EVP_CIPHER_CTX *m_ctx;
};

// libsodium's stream functions start at a block boundary, so a partly used
// 64-byte keystream block is kept for the next call.
class SodiumStream final : public StreamCipher {
public:
    SodiumStream(CipherEngine engine, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv)
        : m_engine(engine)
    {
        std::memcpy(m_key.data(), key.data(), std::min(key.size(), m_key.size()));
        std::memcpy(m_nonce.data(), iv.data(), std::min(iv.size(), m_nonce.size()));
    }
    ~SodiumStream() override
    {
        sodium_memzero(m_key.data(), m_key.size());
        sodium_memzero(m_block.data(), m_block.size());
    }

    void update(const std::uint8_t *in, std::uint8_t *out, std::size_t n) override
    {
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
        const std::size_t whole = n / kBlock * kBlock;
        if (whole > 0) {
            xorAt(out, in, whole, m_position / kBlock);
            in += whole;
            out += whole;
            n -= whole;
            m_position += whole;
        }
        if (n > 0) {
            m_block.fill(0);
            xorAt(m_block.data(), m_block.data(), kBlock, m_position / kBlock);
            for (std::size_t i = 0; i < n; ++i)
                out[i] = in[i] ^ m_block[i];
            m_position += n;
        }
    }

private:
    static constexpr std::size_t kBlock = 64;

    void xorAt(std::uint8_t *out, const std::uint8_t *in, std::size_t n, std::uint64_t block)
    {
        switch (m_engine) {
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
            crypto_stream_chacha20_ietf_xor_ic(out, in, n, m_nonce.data(), static_cast<std::uint32_t>(block),
                                               m_key.data());
            break;
        }
    }

    CipherEngine m_engine;
    std::array<std::uint8_t, 32> m_key{};
    std::array<std::uint8_t, 12> m_nonce{};
    std::array<std::uint8_t, kBlock> m_block{};
    std::uint64_t m_position = 0;
};

} // namespace

std::unique_ptr<StreamCipher> StreamCipher::create(const CipherMethod &method, std::span<const std::uint8_t> key,
                                                   std::span<const std::uint8_t> iv, bool encrypt)
{
    if (key.size() != method.keyLength || iv.size() != method.ivLength)
        throw std::runtime_error("wrong key or IV length for " + std::string(method.name));
    switch (method.engine) {
    case CipherEngine::OpenSsl:
        return std::make_unique<EvpStream>(fetchCipher(method.evpName), key, iv, encrypt);
    case CipherEngine::Rc4Md5: {
        // The RC4 key is MD5(key || iv), so every connection gets its own.
        std::array<std::uint8_t, 64> material{};
        std::memcpy(material.data(), key.data(), key.size());
        std::memcpy(material.data() + key.size(), iv.data(), iv.size());
        std::array<std::uint8_t, 16> rc4Key{};
        unsigned int length = 0;
        if (EVP_Digest(material.data(), key.size() + iv.size(), rc4Key.data(), &length, EVP_md5(), nullptr) != 1)
            throw std::runtime_error("MD5 is not available");
        return std::make_unique<EvpStream>(fetchCipher(method.evpName), rc4Key, std::span<const std::uint8_t>{},
                                           encrypt);
    }
    case CipherEngine::Salsa20:
    case CipherEngine::ChaCha20:
    case CipherEngine::ChaCha20Ietf:
        return std::make_unique<SodiumStream>(method.engine, key, iv);
    }
    throw std::runtime_error("unknown cipher engine");
}

} // namespace ssr
