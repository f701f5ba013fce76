#include "proxy/Profile.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

namespace {

constexpr qint64 kMinRenewableLifetime = 2101;
constexpr qint64 kRenewWindow = 29;

std::optional<int> hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

// One query component: "+" is a space, "%XY" a byte; a broken escape is an error.
std::optional<QString> decodeQueryComponent(const QString &component)
{
    const QByteArray in = component.toLatin1();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out.append(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" is refused, while "%41" has them at i + 1
            // and i + 2 and gives "A".
            if (i + 2 >= in.size())
                return std::nullopt;
            const auto high = hexValue(in[i + 1]);
            const auto low = hexValue(in[i + 2]);
            if (!high || !low)
                return std::nullopt;
            out.append(char(*high * 16 + *low));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return QString::fromLatin1(out);
}

// "a=1&b=2": a later key replaces an earlier one; a pair without "=" has an empty value.
std::optional<QHash<QString, QString>> splitQuery(const QString &query)
{
    QHash<QString, QString> result;
    for (const QString &pair : query.split(QLatin1Char('&'))) {
        // Skips the gaps left by "&&", a trailing "&" or an empty query.
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const auto key = decodeQueryComponent(eq < 0 ? pair : pair.left(eq));
        const auto value = decodeQueryComponent(eq < 0 ? QString() : pair.mid(eq + 1));
        if (!key || !value)
            return std::nullopt;
        result.insert(*key, *value);
    }
    return result;
}

} // namespace

std::optional<QString> Profile::_decode(const QString &block)
{
    // Anything outside Latin-1 cannot be Base64; toLatin1 would turn it into "?",
    // which the strict decoder below refuses.
    QByteArray bytes = block.toLatin1();
    // Restores dropped padding: six characters get two "=", seven get one. A block that is already
    // padded has a multiple of four and stays as it is.
    if (bytes.size() % 4 != 0)
        bytes.append(QByteArray(4 - bytes.size() % 4, '='));
    // Both alphabets are accepted: map the standard one onto the URL-safe one.
    bytes.replace('+', '-').replace('/', '_');
    const auto decoded = QByteArray::fromBase64Encoding(
        bytes, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QString::fromLatin1(*decoded);
}

std::optional<Profile> Profile::parse(const QString &text)
{
    static const QString kScheme = QStringLiteral("ssr://");
    if (!text.startsWith(kScheme))
        return std::nullopt;

    const auto body = _decode(text.mid(kScheme.size()));
    if (!body)
        return std::nullopt;

    const QStringList pieces = body->split(QLatin1Char('/'));
    if (pieces.size() != 2)
        return std::nullopt;

    const QStringList fields = pieces[0].split(QLatin1Char(':'));
    if (fields.size() != 6)
        return std::nullopt;

    if (pieces[1].isEmpty())
        return std::nullopt;

    const auto password = _decode(fields[5]);
    if (!password)
        return std::nullopt;

    // Drops the leading "?". A lone "?" leaves an empty query and so an empty map, and the
    // fallbacks below apply.
    const auto query = splitQuery(pieces[1].mid(1));
    if (!query)
        return std::nullopt;

    // Each recognised key is decoded when present, even the remark, which is then dropped.
    auto value = [&](const char *key, const QString &fallback) -> std::optional<QString> {
        const auto it = query->constFind(QLatin1String(key));
        // Fallbacks are plain text and must not pass through _decode().
        if (it == query->constEnd())
            return fallback;
        return _decode(*it);
    };
    const auto protoparam = value("protoparam", QString());
    const auto obfsparam = value("obfsparam", QString());
    const auto remark = value("remark", QStringLiteral("DEFAULT"));
    const auto duration = value("duration", QStringLiteral("0"));
    if (!protoparam || !obfsparam || !remark || !duration)
        return std::nullopt;

    bool ok = false;
    // The number arrives as Base64 text: "MzYwMA" is padded, decoded to "3600" and read as 3600
    // seconds. Text that is not a decimal integer refuses the whole profile.
    const qint64 lifetime = duration->toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;

    Profile profile;
    profile.uri = text;
    profile.host = fields[0];
    profile.port = fields[1];
    profile.protocol = fields[2];
    profile.method = fields[3];
    profile.obfs = fields[4];
    profile.password = *password;
    profile.protoparam = *protoparam;
    profile.obfsparam = *obfsparam;
    profile.lifetime = lifetime;
    // With a lifetime of zero or less the clock stays invalid, which durationAfter() reports as
    // -1.
    if (lifetime > 0)
        profile.m_clock.start();
    return profile;
}

qint64 Profile::durationAfter(qint64 elapsedMicros) const
{
    if (!m_clock.isValid())
        return -1;
    // Only whole elapsed seconds count: with a lifetime of 60, 1999999 microseconds still leave
    // 59.
    const qint64 remaining = lifetime - elapsedMicros / 1000000;
    return remaining < 0 ? 0 : remaining;
}

bool Profile::reconnectAfter(qint64 elapsedMicros) const
{
    const qint64 left = durationAfter(elapsedMicros);
    // A lifetime of 3600 qualifies from 3571 elapsed seconds (29 left) until 3599 (1 left); at 0
    // it has expired and no longer does. The lower bound also rules out the -1 of an unlimited
    // profile.
    return lifetime >= kMinRenewableLifetime && left >= 1 && left <= kRenewWindow;
}

qint64 Profile::duration() const
{
    // An invalid timer has no meaningful elapsed time, so it is not asked; durationAfter() returns
    // -1 then whatever it is given.
    return durationAfter(m_clock.isValid() ? m_clock.nsecsElapsed() / 1000 : 0);
}

bool Profile::reconnect() const
{
    return reconnectAfter(m_clock.isValid() ? m_clock.nsecsElapsed() / 1000 : 0);
}
