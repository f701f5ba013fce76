/*
 * Builds and checks the MD5 signature of a set of request parameters. Signing and verifying share
 * the same text builder, so both sides of a comparison follow the same rules for merging, ordering
 * and leaving out values.
 */
#include "Signature.h"

#include "BuildConfig.h"

#include <QCryptographicHash>

namespace {

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

namespace Signature {

QString salt()
{
    const std::string_view text = BuildConfig::kSaltText;
    const QString hex = md5Hex(QByteArray(text.data(), qsizetype(text.size())));
    return hex.left(4) + hex.right(4);
}

QString signedText(const QMap<QString, QString> &params, const QMap<QString, QString> &query)
{
    QMap<QString, QString> all = params;
    // Query values go in second so that they win over form values. With a=1, b=2 and an empty c in
    // the form and b=3 in the query, the result is "a=1&b=3" plus the salt.
    for (auto it = query.begin(); it != query.end(); ++it)
        all.insert(it.key(), it.value());
    all.remove(QStringLiteral("sign"));

    // QMap orders QString keys by UTF-16 code units.
    QString text;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.value().isEmpty())
            continue;
        text += QLatin1Char('&') + it.key() + QLatin1Char('=') + it.value();
    }
    if (text.startsWith(QLatin1Char('&')))
        text.remove(0, 1);
    return text + salt();
}

QString sign(const QMap<QString, QString> &params, const QMap<QString, QString> &query)
{
    return md5Hex(signedText(params, query).toUtf8());
}

bool verify(const QMap<QString, QString> &params, const QMap<QString, QString> &query, const QString &signature)
{
    // The comparison is case-sensitive, so a signature in upper-case hex does not match.
    return !signature.isEmpty() && sign(params, query) == signature;
}

} // namespace Signature
