// Any text where an enciphered value is stored (a settings "crp:" value or a
// transport cache entry): decryption gives a value or none, never a crash,
// and what it gives enciphers and deciphers back to itself.
#include "util/AesCtrCipher.h"

#include "BuildConfig.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const AesCtrCipher store(BuildConfig::kStoreKey);
    static const AesCtrCipher cache(BuildConfig::kCacheKey);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Stored text is Base64 normally; raw bytes and their Base64 both reach the parser.
    for (const QString &stored : {QString::fromLatin1(bytes), QString::fromLatin1(bytes.toBase64())}) {
        for (const AesCtrCipher *cipher : {&store, &cache}) {
            const auto plain = cipher->decrypt(stored);
            if (!plain)
                continue;
            const auto again = cipher->encrypt(*plain);
            if (!again || cipher->decrypt(*again) != plain)
                std::abort();
        }
    }
    return 0;
}
