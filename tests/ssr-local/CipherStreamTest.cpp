// The stream ciphers must give the same bytes however the stream is cut
// into chunks, and the receiving side must find the IV wherever it is split.

#include "CipherMethod.h"
#include "CipherStream.h"
#include "StreamCipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace ssr;

namespace {

// Checks the project's stream ciphers against single calls into OpenSSL and libsodium, once per
// cipher name in the list at the end. The fixture looks up the method and derives a key of its
// length; the tests then compare StreamCipher, Encryptor and Decryptor output with
// referenceEncrypt or with the original plaintext. The inputs are counting bytes from this helper,
// which wrap from 255 to 0, so a lost, repeated or shifted byte changes the result. The IV travels
// apart from the ciphertext: encrypt doesn't add it, and the tests put it in front of the data
// themselves.
std::vector<std::uint8_t> sequence(std::size_t n, std::uint8_t start = 0)
{
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

// One call over the whole input straight into OpenSSL or libsodium.
std::vector<std::uint8_t> referenceEncrypt(const CipherMethod &method, const std::vector<std::uint8_t> &key,
                                           const std::vector<std::uint8_t> &iv, std::vector<std::uint8_t> data)
{
    // The libsodium calls start at block 0 and work in place on the by-value copy of the input.
    // They take bare pointers, so key and iv must already have the length the cipher reads: a
    // 32-byte key, with an 8-byte nonce for the first two and 12 bytes for the IETF variant.
    switch (method.engine) {
    case CipherEngine::Salsa20:
        crypto_stream_salsa20_xor(data.data(), data.data(), data.size(), iv.data(), key.data());
        return data;
    case CipherEngine::ChaCha20:
        crypto_stream_chacha20_xor(data.data(), data.data(), data.size(), iv.data(), key.data());
        return data;
    case CipherEngine::ChaCha20Ietf:
        crypto_stream_chacha20_ietf_xor(data.data(), data.data(), data.size(), iv.data(), key.data());
        return data;
    case CipherEngine::OpenSsl:
    case CipherEngine::Rc4Md5:
        break;
    }
    std::vector<std::uint8_t> cipherKey = key;
    std::vector<std::uint8_t> cipherIv = iv;
    // This method makes a fresh RC4 key for each connection: the MD5 of the key followed by the
    // IV, 16 bytes long. RC4 itself takes no IV, so the vector is emptied and the init call below
    // passes null.
    if (method.engine == CipherEngine::Rc4Md5) {
        std::vector<std::uint8_t> material = key;
        material.insert(material.end(), iv.begin(), iv.end());
        cipherKey.assign(16, 0);
        EVP_Digest(material.data(), material.size(), cipherKey.data(), nullptr, EVP_md5(), nullptr);
        cipherIv.clear();
    }
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, method.evpName, nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex2(ctx, cipher, cipherKey.data(), cipherIv.empty() ? nullptr : cipherIv.data(), nullptr);
    int length = 0;
    // RC4 and the CFB and CTR modes give one output byte per input byte without padding. The
    // output therefore fits over the input, and no final call is needed to flush a last block.
    EVP_EncryptUpdate(ctx, data.data(), &length, data.data(), static_cast<int>(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    return data;
}

class CipherStreamTest : public ::testing::TestWithParam<std::string> {
protected:
    // Runs before each parameterised test. A failed assertion here keeps the test body from
    // running, so the bodies can dereference method without checking it. The key has to be derived
    // after the lookup because its length comes from the method.
    void SetUp() override
    {
        method = findCipherMethod(GetParam());
        ASSERT_NE(method, nullptr);
        prepareCipherMethod(*method);
        key = deriveKey("correct horse", method->keyLength);
    }
    const CipherMethod *method = nullptr;
    std::vector<std::uint8_t> key;
};

} // namespace

// The key is a chain of MD5 digests: the first covers the password, each later one covers the
// previous digest plus the password, and the joined result is cut to length. The 16-byte key is
// therefore the first half of the 32-byte one, and the 24-byte key ends in the middle of the
// second digest.
TEST(CipherKeyTest, DerivesTheMd5ChainedKey)
{
    // Known answers from `openssl enc -md md5 -nosalt -P -pass pass:barfoo!`.
    auto hex = [](const std::vector<std::uint8_t> &bytes) {
        std::string text;
        char part[3];
        for (auto b : bytes) {
            std::snprintf(part, sizeof part, "%02X", b);
            text += part;
        }
        return text;
    };
    EXPECT_EQ(hex(deriveKey("barfoo!", 32)), "B3ADC47839E047EB228870526DC8FC30B347287FFCA3045DCEA06B3FDF090ACB");
    EXPECT_EQ(hex(deriveKey("barfoo!", 16)), "B3ADC47839E047EB228870526DC8FC30");
    EXPECT_EQ(hex(deriveKey("barfoo!", 24)), "B3ADC47839E047EB228870526DC8FC30B347287FFCA3045D");
}

TEST(CipherKeyTest, UnknownMethodsAreNotFound)
{
    // Lookup is exact and case-sensitive: "aes-256-cfb" is among the tested methods, yet its
    // upper-case spelling must give a null pointer, as must the empty name.
    for (const char *name : {"", "aes-256-gcm", "chacha20-ietf-poly1305", "table", "none", "AES-256-CFB"})
        EXPECT_EQ(findCipherMethod(name), nullptr) << name;
}

TEST_P(CipherStreamTest, OddChunksGiveTheOneShotKeystream)
{
    // Encryption and decryption (CFB decrypts whole chunks at once, unlike
    // it encrypts) must both match one reference call over the whole input,
    // however the stream is cut.
    const auto iv = sequence(method->ivLength, 0x40);
    const auto plain = sequence(70000, 7);
    const auto cipherText = referenceEncrypt(*method, key, iv, plain);

    // Chunk sizes around the 8-, 16- and 64-byte block edges and the 4 KiB
    // pieces of CFB decryption; the empty pattern means random sizes.
    const std::vector<std::vector<std::size_t>> patterns = {
        {1}, {3, 61, 64, 65}, {7, 8, 9}, {15, 16, 17, 127}, {63, 1, 4096, 5}, {4095, 4097, 8193}, {65536}, {}};
    std::mt19937 random(GetParam().size());
    for (const bool encrypt : {true, false}) {
        for (const auto &pattern : patterns) {
            StreamCipher stream;
            stream.start(*method, key, iv, encrypt);
            auto data = encrypt ? plain : cipherText;
            std::size_t at = 0;
            for (std::size_t i = 0; at < data.size(); ++i) {
                const std::size_t size = pattern.empty() ? random() % (random() % 2 ? 40 : 9000) : pattern[i % pattern.size()];
                const std::size_t n = std::min(size, data.size() - at);
                stream.update(data.data() + at, data.data() + at, n);
                at += n;
            }
            EXPECT_EQ(data, encrypt ? cipherText : plain)
                << (encrypt ? "encrypting" : "decrypting") << ", first chunk " << (pattern.empty() ? 0 : pattern[0]);
        }
    }
}

TEST_P(CipherStreamTest, DecryptorFindsTheIvAcrossReads)
{
    // The seed is the length of the cipher name, so the read sizes are the same on every run and a
    // failure can be repeated.
    std::mt19937 random(GetParam().size());
    for (int round = 0; round < 20; ++round) {
        Encryptor encryptor(*method, key);
        Decryptor decryptor(*method, key);
        ASSERT_EQ(encryptor.iv().size(), method->ivLength);
        std::vector<std::uint8_t> wire(encryptor.iv().begin(), encryptor.iv().end()), sent, received;
        // The empty chunk between the others checks that encrypting nothing leaves the keystream
        // position alone.
        for (std::size_t size : {std::size_t{1}, std::size_t{0}, std::size_t{300}, std::size_t{5000}}) {
            auto chunk = sequence(size, static_cast<std::uint8_t>(round));
            sent.insert(sent.end(), chunk.begin(), chunk.end());
            encryptor.encrypt(chunk);
            wire.insert(wire.end(), chunk.begin(), chunk.end());
        }

        for (std::size_t at = 0; at < wire.size();) {
            // Small reads first so the IV itself arrives in pieces.
            const std::size_t n = std::min<std::size_t>(at < 32 ? random() % 5 : 1 + random() % 700, wire.size() - at);
            auto plain = decryptor.decrypt({wire.data() + at, n});
            received.insert(received.end(), plain.begin(), plain.end());
            at += n;
        }
        EXPECT_EQ(received, sent);
    }
}

TEST_P(CipherStreamTest, ConnectionAfterConnectionStartsAFreshKeystream)
{
    // Contexts go back to a pool when a connection ends and are handed to the
    // next one: each must start from its own IV at the start of the stream,
    // whatever the last one left mid-block, and never with another key.
    const auto otherKey = deriveKey("battery staple", method->keyLength);
    for (int round = 0; round < 6; ++round) {
        // Rounds 2 and 5 use the other key, so a change of key is tested in both directions.
        // Encryptor and Decryptor are local to the loop body, which ends their connections before
        // the next round begins.
        const auto &roundKey = round % 3 == 2 ? otherKey : key;
        Encryptor encryptor(*method, roundKey);
        const std::vector<std::uint8_t> iv(encryptor.iv().begin(), encryptor.iv().end());
        // The lengths run 37, 87, 137 up to 287. All are odd, so every round leaves its cipher in
        // the middle of an 8-, 16- or 64-byte block.
        const auto plain = sequence(37 + 50 * static_cast<std::size_t>(round), static_cast<std::uint8_t>(round));
        auto data = plain;
        encryptor.encrypt(data);
        EXPECT_EQ(data, referenceEncrypt(*method, roundKey, iv, plain)) << "round " << round;

        Decryptor decryptor(*method, roundKey);
        std::vector<std::uint8_t> wire = iv;
        wire.insert(wire.end(), data.begin(), data.end());
        const auto received = decryptor.decrypt(wire);
        EXPECT_EQ(std::vector<std::uint8_t>(received.begin(), received.end()), plain) << "round " << round;
    }
}

TEST_P(CipherStreamTest, EachConnectionGetsItsOwnIv)
{
    // Both objects share a key and are alive together. With a stream cipher, the same key and IV
    // would give both connections the same keystream, and combining the two ciphertexts would then
    // reveal how their plaintexts differ.
    Encryptor first(*method, key), second(*method, key);
    EXPECT_NE(std::vector<std::uint8_t>(first.iv().begin(), first.iv().end()),
              std::vector<std::uint8_t>(second.iv().begin(), second.iv().end()));
}

INSTANTIATE_TEST_SUITE_P(AllMethods, CipherStreamTest,
                         ::testing::Values("rc4-md5", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb", "aes-128-ctr",
                                           "aes-192-ctr", "aes-256-ctr", "camellia-128-cfb", "camellia-192-cfb",
                                           "camellia-256-cfb", "bf-cfb", "salsa20", "chacha20", "chacha20-ietf"),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so "aes-128-cfb" becomes "aes_128_cfb".
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
