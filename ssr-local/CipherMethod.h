#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ssr {

enum class CipherEngine {
    OpenSsl,      // EVP cipher fetched by name
    Rc4Md5,       // RC4 keyed with MD5(key || iv)
    Salsa20,      // libsodium, 8-byte nonce
    ChaCha20,     // OpenSSL's ChaCha20, original 8-byte nonce and 64-bit counter
    ChaCha20Ietf, // OpenSSL's ChaCha20, 12-byte nonce and 32-bit counter
};

inline constexpr std::size_t kMaxKeyLength = 32;
inline constexpr std::size_t kMaxIvLength = 16;

// One stream cipher method as named in a profile.
struct CipherMethod {
    std::string_view name;
    std::size_t keyLength;
    std::size_t ivLength;
    CipherEngine engine;
    const char *evpName; // for all but Salsa20
    bool legacyProvider; // OpenSSL 3 keeps RC4 and Blowfish in the legacy provider
    // CFB methods: the block cipher alone (ECB), with which a whole chunk's
    // keystream is computed at once when decrypting.
    const char *ecbName = nullptr;
};

// The method with this name, or nullptr when this build does not support it.
const CipherMethod *findCipherMethod(std::string_view name);
// Every supported method, in a fixed order.
const std::vector<CipherMethod> &cipherMethods();

// The key every stream method uses: MD5-chained derivation from the password
// (the same as OpenSSL's EVP_BytesToKey with MD5, no salt, one round).
std::vector<std::uint8_t> deriveKey(std::string_view password, std::size_t keyLength);

// Makes the ciphers of this method available (loads the OpenSSL legacy
// provider when needed, initialises libsodium). Throws std::runtime_error.
void prepareCipherMethod(const CipherMethod &method);

} // namespace ssr
