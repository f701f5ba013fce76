/*
 * Sends both directions through one shared cipher, built from the build's key on first use and
 * kept until the program ends.
 */
#include "util/TiroAES.h"

#include "BuildConfig.h"
#include "util/AesCtrCipher.h"

namespace {

const AesCtrCipher &cipher()
{
    static const AesCtrCipher instance(BuildConfig::kStoreKey);
    return instance;
}

} // namespace

std::optional<QString> TiroAES::encrypt(const QString &plaintext)
{
    return cipher().encrypt(plaintext);
}

std::optional<QString> TiroAES::decrypt(const QString &stored)
{
    return cipher().decrypt(stored);
}
