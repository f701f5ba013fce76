#include "CipherMethod.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sodium.h>

#include <stdexcept>

namespace ssr {

const std::vector<CipherMethod> &cipherMethods()
{
    static const std::vector<CipherMethod> methods = {
        {"rc4-md5", 16, 16, CipherEngine::Rc4Md5, "RC4", true},
        {"aes-128-cfb", 16, 16, CipherEngine::OpenSsl, "AES-128-CFB", false, "AES-128-ECB"},
        {"aes-192-cfb", 24, 16, CipherEngine::OpenSsl, "AES-192-CFB", false, "AES-192-ECB"},
        {"aes-256-cfb", 32, 16, CipherEngine::OpenSsl, "AES-256-CFB", false, "AES-256-ECB"},
        {"aes-128-ctr", 16, 16, CipherEngine::OpenSsl, "AES-128-CTR", false},
        {"aes-192-ctr", 24, 16, CipherEngine::OpenSsl, "AES-192-CTR", false},
        {"aes-256-ctr", 32, 16, CipherEngine::OpenSsl, "AES-256-CTR", false},
        {"camellia-128-cfb", 16, 16, CipherEngine::OpenSsl, "CAMELLIA-128-CFB", false,
         "CAMELLIA-128-ECB"},
        {"camellia-192-cfb", 24, 16, CipherEngine::OpenSsl, "CAMELLIA-192-CFB", false,
         "CAMELLIA-192-ECB"},
        {"camellia-256-cfb", 32, 16, CipherEngine::OpenSsl, "CAMELLIA-256-CFB", false,
         "CAMELLIA-256-ECB"},
        {"bf-cfb", 16, 8, CipherEngine::OpenSsl, "BF-CFB", true, "BF-ECB"},
        {"salsa20", 32, 8, CipherEngine::Salsa20, nullptr, false},
        {"chacha20", 32, 8, CipherEngine::ChaCha20, "ChaCha20", false},
        {"chacha20-ietf", 32, 12, CipherEngine::ChaCha20Ietf, "ChaCha20", false},
    };
    return methods;
}

// The match is exact, including case. The result points into the static table, so the caller must
// not free it; null means an unknown name.
const CipherMethod *findCipherMethod(std::string_view name)
{
    for (const auto &method : cipherMethods()) {
        if (method.name == name)
            return &method;
    }
    return nullptr;
}

// Chains MD5 digests of 16 bytes until there are enough, as OpenSSL's EVP_BytesToKey does without
// a salt and with one iteration. For a length of 24, two rounds give 32 bytes and the last 8 are
// cut off. The same password therefore gives the same key every time.
std::vector<std::uint8_t> deriveKey(std::string_view password, std::size_t keyLength)
{
    std::vector<std::uint8_t> key;
    // The last round can overshoot by up to 15 bytes. With this room the insert below never
    // reallocates, so it cannot throw while ctx is still to be freed.
    key.reserve(keyLength + 16);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!ctx)
        throw std::runtime_error("out of memory");
    bool ok = true;
    while (ok && key.size() < keyLength) {
        ok = EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
        // Each round hashes the previous digest followed by the password.
        if (ok && !key.empty())
            ok = EVP_DigestUpdate(ctx, key.data() + key.size() - 16, 16) == 1;
        ok = ok && EVP_DigestUpdate(ctx, password.data(), password.size()) == 1;
        ok = ok && EVP_DigestFinal_ex(ctx, digest, &digestLength) == 1;
        if (ok)
            key.insert(key.end(), digest, digest + digestLength);
    }
    EVP_MD_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("MD5 is not available");
    key.resize(keyLength);
    return key;
}

void prepareCipherMethod(const CipherMethod &method)
{
    if (method.legacyProvider) {
        // Loading one provider explicitly stops the default one from loading
        // on its own, so both are loaded (once; the handles live until exit).
        static OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        static OSSL_PROVIDER *standard = OSSL_PROVIDER_load(nullptr, "default");
        if (!legacy || !standard)
            throw std::runtime_error("the OpenSSL legacy provider, needed for " + std::string(method.name) +
                                     ", cannot be loaded");
    }
    for (const char *name : {method.evpName, method.ecbName}) {
        if (!name)
            continue;
        EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
        if (!cipher)
            throw std::runtime_error("OpenSSL does not provide " + std::string(name));
        EVP_CIPHER_free(cipher);
    }
    if (!method.evpName && sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
}

} // namespace ssr
