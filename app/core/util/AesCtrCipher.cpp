/*
 * Turns text into self-contained Base64 and back. encrypt() pads the UTF-8 bytes, runs them
 * through ctr() and puts the IV in front; decrypt() undoes these steps in reverse order. Each
 * failure comes back as nullopt, so callers must check the result before using it.
 */
#include "util/AesCtrCipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

constexpr int kBlock = 16;

QByteArray pkcs7Pad(const QByteArray &data)
{
    // Padding is added even to full blocks, so the last byte can be read as the pad length: 5
    // bytes gain 11 bytes of value 11, and 16 bytes gain 16 of value 16.
    const int pad = kBlock - data.size() % kBlock;
    return data + QByteArray(pad, char(pad));
}

std::optional<QByteArray> pkcs7Unpad(const QByteArray &data)
{
    if (data.isEmpty() || data.size() % kBlock != 0)
        return std::nullopt;
    const int pad = static_cast<unsigned char>(data.back());
    if (pad < 1 || pad > kBlock)
        return std::nullopt;
    for (int i = data.size() - pad; i < data.size(); ++i) {
        if (static_cast<unsigned char>(data[i]) != pad)
            return std::nullopt;
    }
    return data.left(data.size() - pad);
}

} // namespace

AesCtrCipher::AesCtrCipher(std::string_view key)
    : m_key(key.data(), static_cast<qsizetype>(key.size()))
{
}

std::optional<QByteArray> AesCtrCipher::ctr(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    // OpenSSL gets bare pointers and cannot check these lengths itself. The one transform serves
    // both directions, because counter mode XORs the data with a key stream.
    if (key.size() != 32 || iv.size() != kBlock)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    // OpenSSL's CTR mode increments the whole 16-byte block as one big-endian number.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1)
        return std::nullopt;
    QByteArray out(data.size(), Qt::Uninitialized);
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                          reinterpret_cast<const unsigned char *>(data.constData()), int(data.size())) != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + len, &tail) != 1)
        return std::nullopt;
    out.resize(len + tail);
    return out;
}

std::optional<QString> AesCtrCipher::encrypt(const QString &plaintext) const
{
    QByteArray iv(kBlock, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), kBlock) != 1)
        return std::nullopt;
    const auto cipher = ctr(m_key, iv, pkcs7Pad(plaintext.toUtf8()));
    if (!cipher)
        return std::nullopt;
    // "hello" is padded to 16 bytes, becomes 32 with the IV and 44 characters in Base64.
    return QString::fromLatin1((iv + *cipher).toBase64());
}

std::optional<QString> AesCtrCipher::decrypt(const QString &stored) const
{
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || stored.isEmpty())
        return std::nullopt;
    const QByteArray &bytes = *decoded;
    // An IV alone gets past this check but still ends in nullopt, since padded text is at least
    // one block long.
    if (bytes.size() < kBlock)
        return std::nullopt;
    const auto plain = ctr(m_key, bytes.left(kBlock), bytes.mid(kBlock));
    if (!plain)
        return std::nullopt;
    const auto unpadded = pkcs7Unpad(*plain);
    if (!unpadded)
        return std::nullopt;
    // Malformed UTF-8 is replaced, not rejected.
    return QString::fromUtf8(*unpadded);
}
