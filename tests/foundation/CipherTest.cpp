/*
 * Checks how texts are enciphered for storage and what comes back from damaged ones. A stored text
 * is the base64 of a 16-byte IV followed by the padded ciphertext, and decrypt() answers none when
 * it cannot undo that. The last test goes below this format and compares raw key streams from
 * AesCtrCipher::ctr().
 */
#include "BuildConfig.h"
#include "util/AesCtrCipher.h"
#include "util/TiroAES.h"

#include <gtest/gtest.h>

TEST(Cipher, EmptyTextIsOneBlockOfPaddingAfterTheIv)
{
    const auto stored = TiroAES::encrypt(QString());
    ASSERT_TRUE(stored);
    // 16 bytes of IV and 16 of padding make 32 bytes, which base64 writes as 44 characters: 11
    // groups of 4, the last one padded.
    EXPECT_EQ(stored->size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(stored->toLatin1()).size(), 32);
    EXPECT_EQ(TiroAES::decrypt(*stored), QString());
}

TEST(Cipher, FreshIvEachTimeAndRoundTrip)
{
    const QString text = QStringLiteral("智能線路 https://example.invalid/a?b=1 \U0001F600");
    const auto a = TiroAES::encrypt(text);
    const auto b = TiroAES::encrypt(text);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // 24 base64 characters hold 18 bytes, the IV and two bytes of ciphertext. With the same key
    // and text, they can differ only if the IVs do.
    EXPECT_NE(a->left(24), b->left(24));
    EXPECT_EQ(TiroAES::decrypt(*a), text);
    EXPECT_EQ(TiroAES::decrypt(*b), text);
}

TEST(Cipher, LengthsAcrossBlockBoundaries)
{
    for (int n : {1, 15, 16, 17, 31, 32, 33, 1000}) {
        const QString text(n, QLatin1Char('x'));
        const auto stored = TiroAES::encrypt(text);
        ASSERT_TRUE(stored);
        // A text that fills its last block gets a whole block of padding more: 15 gives 16, 16
        // gives 32, 33 gives 48.
        const int padded = (n / 16 + 1) * 16;
        EXPECT_EQ(QByteArray::fromBase64(stored->toLatin1()).size(), 16 + padded) << n;
        EXPECT_EQ(TiroAES::decrypt(*stored), text) << n;
    }
}

TEST(Cipher, UnreadableStoredTextsAreNone)
{
    const QByteArray iv(16, '\x01');
    struct Case {
        const char *name;
        QString stored;
    } cases[] = {
        {"not base64", QStringLiteral("%%% not base64 %%%")},
        {"empty", QString()},
        {"shorter than an IV", QString::fromLatin1(QByteArray(10, 'a').toBase64())},
        {"IV only", QString::fromLatin1(iv.toBase64())},
        {"ciphertext not a whole block", QString::fromLatin1((iv + QByteArray(5, 'z')).toBase64())},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(TiroAES::decrypt(c.stored)) << c.name;
}

TEST(Cipher, WrongKeyFailsOnPaddingOrYieldsOtherText)
{
    const QString text = QStringLiteral("secret");
    const auto stored = TiroAES::encrypt(text);
    ASSERT_TRUE(stored);
    const AesCtrCipher other(BuildConfig::kCacheKey);
    // Either outcome is right: a wrong key mostly garbles the padding, but garbage can look like
    // valid padding by chance. value_or() turns none into an empty text, which also differs.
    EXPECT_NE(other.decrypt(*stored).value_or(QString()), text);
}

// The counter runs over the whole 16-byte block as one big-endian number, so
// a counter at ...ff ff carries into the bytes before it.
TEST(Cipher, CounterCarriesAcrossTheWholeBlock)
{
    const QByteArray key(32, 'k');
    QByteArray iv(16, '\0');
    iv[13] = char(0x01);
    iv[14] = char(0xff);
    iv[15] = char(0xff);
    QByteArray next(16, '\0');
    next[13] = char(0x02);
    const QByteArray zeros(32, '\0');
    // Enciphering zeros yields the key stream itself, two blocks of it.
    const auto stream = AesCtrCipher::ctr(key, iv, zeros);
    const auto second = AesCtrCipher::ctr(key, next, QByteArray(16, '\0'));
    ASSERT_TRUE(stream && second);
    // The counter ending in 01 ff ff must go on to 02 00 00, so the second block equals the first
    // block started from there. A carry lost in the last byte would give 01 ff 00.
    EXPECT_EQ(stream->mid(16), *second);
}
