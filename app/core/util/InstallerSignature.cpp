/*
 * Verifies a file against a detached Ed25519 signature with libsodium. verify() checks the sizes,
 * readies the library, maps the file and runs one check over the whole of it; a failure on the way
 * gives false. releaseKey() decodes the build's hex key, the default for that check.
 */
#include "util/InstallerSignature.h"

#include "BuildConfig.h"

#include <QFile>

#include <sodium.h>

QByteArray InstallerSignature::releaseKey()
{
    return QByteArray::fromHex(
        QByteArray(BuildConfig::kReleasePublicKey.data(), qsizetype(BuildConfig::kReleasePublicKey.size())));
}

bool InstallerSignature::verify(const QString &filePath, const QByteArray &signature, const QByteArray &publicKey)
{
    // libsodium takes both buffers without a length, so the sizes must match before the pointers
    // are passed.
    if (signature.size() != qsizetype(crypto_sign_BYTES) || publicKey.size() != qsizetype(crypto_sign_PUBLICKEYBYTES))
        return false;
    if (sodium_init() < 0)
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // Pure Ed25519 signs the message whole: the file is mapped, not copied.
    static const unsigned char empty = 0;
    // An empty file has nothing to map, so it points at a dummy byte and is checked with length 0.
    const uchar *data = size > 0 ? file.map(0, size) : &empty;
    if (!data)
        return false;
    const bool valid = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()), data,
                                                   static_cast<unsigned long long>(size),
                                                   reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
    if (size > 0)
        file.unmap(const_cast<uchar *>(data));
    return valid;
}
