#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

// AES-256 in counter mode over PKCS#7-padded UTF-8, with a fresh random IV per
// encryption; the stored text is Base64 of IV followed by ciphertext. Shared by
// the stored-value cipher and the transport cache, which differ only in key.
class AesCtrCipher {
public:
    // key: 32 ASCII characters, used as their bytes.
    explicit AesCtrCipher(std::string_view key);

    std::optional<QString> encrypt(const QString &plaintext) const;
    std::optional<QString> decrypt(const QString &stored) const;

    // The raw transform for a given IV; exposed for tests of the counter mode.
    static std::optional<QByteArray> ctr(const QByteArray &key, const QByteArray &iv, const QByteArray &data);

private:
    QByteArray m_key;
};
