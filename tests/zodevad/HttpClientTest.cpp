// How the HTTP client writes a request: form bodies and query strings.
#include "http/HttpClient.h"

#include <gtest/gtest.h>

namespace {

// Every byte class the encoders meet: unreserved characters, reserved ones,
// '%', '+', spaces, multi-byte UTF-8, a character outside the BMP and a lone
// surrogate (written as U+FFFD, as QString::toUtf8 does).
const QString samples[] = {
    QString(),
    QStringLiteral("Tiro VPN"),
    QStringLiteral("x&y=z+1"),
    QStringLiteral("AZaz09-._~"),
    QStringLiteral("!*'();:@$,/?#[] \"<>\\^`{|}"),
    QStringLiteral("100% %20"),
    QString::fromUtf8("ü+é 台灣"),
    QString::fromUtf8("\xf0\x9f\x98\x80"),
    QString(QChar(0xD800)) + QStringLiteral("a"),
    QString(QChar(0x7f)) + QChar(0x80) + QChar(0) + QStringLiteral("\t\n"),
};

QByteArray percentEncoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

TEST(HttpClientEncoding, FormBodiesAreQtPercentEncodingWithPlusForSpace)
{
    for (const QString &key : samples) {
        for (const QString &value : samples) {
            SCOPED_TRACE(key.toStdString() + " = " + value.toStdString());
            const QByteArray expected =
                percentEncoded(key).replace("%20", "+") + '=' + percentEncoded(value).replace("%20", "+");
            EXPECT_EQ(HttpClient::formEncode({{key, value}}), expected);
        }
    }
    EXPECT_EQ(HttpClient::formEncode({{"name", "Tiro VPN"}, {"note", "x&y=z+1"}, {"e", ""}}),
              "name=Tiro+VPN&note=x%26y%3Dz%2B1&e=");
    EXPECT_EQ(HttpClient::formEncode({}), "");
}

TEST(HttpClientEncoding, QueryParametersFollowTheAddressesOwnQuery)
{
    ClientOptions options;
    options.baseUrl = QStringLiteral("https://api.test/");
    const HttpClient client(options);
    for (const QString &value : samples) {
        SCOPED_TRACE(value.toStdString());
        const QUrl url = client.resolveUrl(QStringLiteral("/api/v1/x?a=1"), {{QStringLiteral("v"), value}});
        EXPECT_EQ(url.query(QUrl::FullyEncoded).toLatin1(), "a=1&v=" + percentEncoded(value));
        EXPECT_EQ(url.host(), "api.test");
        EXPECT_EQ(url.path(), "/api/v1/x");
    }
}

} // namespace
