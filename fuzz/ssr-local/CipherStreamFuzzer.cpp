// The receiving stream with random chunking: whatever the chunk sizes, the
// decrypted bytes equal what was sent, and garbage input never breaks it.
// Input: [method] [chunk seed] [payload...]
#include "CipherMethod.h"
#include "CipherStream.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A small deterministic generator for chunk sizes.
std::size_t nextChunk(std::uint32_t &state, std::size_t remaining)
{
    state = state * 1664525u + 1013904223u;
    const std::size_t limits[] = {1, 7, 64, 4096};
    const std::size_t n = 1 + (state >> 8) % limits[(state >> 28) % 4];
    return n < remaining ? n : remaining;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto &methods = ssr::cipherMethods();
    const ssr::CipherMethod &method = methods[data[0] % methods.size()];
    std::uint32_t state = data[1];
    std::vector<std::uint8_t> payload(data + 2, data + size);

    ssr::prepareCipherMethod(method);
    const auto key = ssr::deriveKey("fuzz", method.keyLength);

    ssr::Encryptor encryptor(method, key);
    std::vector<std::uint8_t> plain = payload;
    std::vector<std::uint8_t> wire(encryptor.iv().begin(), encryptor.iv().end());
    for (std::size_t at = 0; at < plain.size();) {
        const std::size_t n = nextChunk(state, plain.size() - at);
        encryptor.encrypt({plain.data() + at, n});
        wire.insert(wire.end(), plain.begin() + static_cast<std::ptrdiff_t>(at),
                    plain.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }

    ssr::Decryptor decryptor(method, key);
    std::vector<std::uint8_t> received;
    for (std::size_t at = 0; at < wire.size();) {
        const std::size_t n = nextChunk(state, wire.size() - at);
        const auto out = decryptor.decrypt({wire.data() + at, n});
        received.insert(received.end(), out.begin(), out.end());
        at += n;
    }
    if (received != payload)
        std::abort();

    // The fuzz bytes themselves as a received stream (wrong key, garbage).
    ssr::Decryptor garbage(method, key);
    std::vector<std::uint8_t> raw = payload;
    std::size_t total = 0;
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = nextChunk(state, raw.size() - at);
        total += garbage.decrypt({raw.data() + at, n}).size();
        at += n;
    }
    if (total != (raw.size() > method.ivLength ? raw.size() - method.ivLength : 0))
        std::abort();
    return 0;
}
