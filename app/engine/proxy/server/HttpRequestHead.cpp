/*
 * Finds the target of a proxied request, rewrites its head for the origin server and tracks where
 * its body ends. The target functions need only the request line, while rewriteHeader and
 * BodyFraming::of expect a head through its blank line. BodyFraming is the one part with state:
 * of() picks the starting state from the headers, and take() is then fed the following bytes in
 * order, in pieces of any size.
 */
#include "proxy/server/HttpRequestHead.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <cctype>

namespace HttpRequestHead {

namespace {

// The request line (the targets never span lines, so nothing past it matters).
QByteArrayView requestLine(QByteArrayView bytes)
{
    const qsizetype newline = bytes.indexOf('\n');
    return newline < 0 ? bytes : bytes.first(newline);
}

std::optional<int> decimal(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // The value is parsed as 64 bits so that the range is checked before narrowing: "4294967297"
    // is refused here instead of becoming 1.
    if (!ok || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

} // namespace

qsizetype headerEnd(QByteArrayView bytes)
{
    // In "A\r\n\r\nB" the match is at 1 and the result is 5, the index of B.
    const qsizetype at = bytes.indexOf(QByteArrayView("\r\n\r\n"));
    return at < 0 ? -1 : at + 4;
}

std::optional<Target> connectTarget(QByteArrayView firstChunk)
{
    // The space after the target is required, so a request line cut off inside the target gives no
    // match rather than a shortened host or port.
    static const QRegularExpression pattern(QStringLiteral("^CONNECT (\\S+) "),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QString line = QString::fromUtf8(requestLine(firstChunk));
    const auto match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringList parts = match.captured(1).split(QLatin1Char(':'));
    if (parts.size() != 2 || parts[0].isEmpty())
        return std::nullopt;
    const auto port = decimal(parts[1]);
    if (!port)
        return std::nullopt;
    return Target{parts[0], *port};
}

std::optional<Target> httpTarget(QByteArrayView firstChunk)
{
    // Only the request line has to be valid UTF-8: a binary body that starts in
    // the same chunk must not fail the request.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString line = decoder.decode(requestLine(firstChunk));
    // The decoding runs when its result is converted to QString above, so the error flag may be
    // read only after that. As the decoder is stateless, a character cut off at the end of the
    // line also counts as an error.
    if (decoder.hasError())
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^(\\S+) (\\S+) "),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const auto match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QUrl url(match.captured(2), QUrl::TolerantMode);
    // A target such as "/index.html" names no host and is refused here.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    int port = url.port(-1);
    if (port < 0) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http"))
            port = 80;
        else if (scheme == QLatin1String("https"))
            port = 443;
        else
            return std::nullopt;
    }
    return Target{url.host(), port};
}

QString originForm(const QString &target)
{
    qsizetype start = 0;
    const qsizetype schemeEnd = target.indexOf(QLatin1String("://"));
    if (schemeEnd > 0 && !target.left(schemeEnd).contains(QLatin1Char('/'))) {
        // If no delimiter follows the host, start stays at the end and the path comes out empty.
        start = target.size();
        for (qsizetype i = schemeEnd + 3; i < target.size(); ++i) {
            const QChar c = target[i];
            if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
                start = i;
                break;
            }
        }
    }
    QString rest = target.mid(start);
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    QString path = question < 0 ? rest : rest.left(question);
    const QString query = question < 0 ? QString() : rest.mid(question + 1);
    // An absolute URI without a path ("http://host") still needs a target.
    if (path.isEmpty())
        path = QStringLiteral("/");
    // A question mark with nothing after it is dropped: "/a?" becomes "/a".
    return query.isEmpty() ? path : path + QLatin1Char('?') + query;
}

QByteArray rewriteHeader(QByteArrayView header)
{
    QString text = QString::fromUtf8(header);

    static const QRegularExpression start(QStringLiteral("^(\\S+) (\\S+)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const auto match = start.match(text);
    if (match.hasMatch())
        text.replace(0, match.capturedEnd(0), match.captured(1) + QLatin1Char(' ') + originForm(match.captured(2)));

    // The renaming has to come first, so that the replacement below also turns the value of a
    // former Proxy-Connection header into "close".
    text.replace(QLatin1String("Proxy-Connection"), QLatin1String("Connection"), Qt::CaseInsensitive);
    static const QRegularExpression connection(
        QStringLiteral("Connection: (\\S+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    text.replace(connection, QStringLiteral("Connection: close"));
    if (!text.contains(QLatin1String("Connection: close"))) {
        // This position is the CR LF that ends the last header line. The inserted text brings its
        // own CR LF in front, and the four bytes found here still close the head.
        const qsizetype end = text.indexOf(QLatin1String("\r\n\r\n"));
        if (end >= 0)
            text.insert(end, QLatin1String("\r\nConnection: close"));
    }
    return text.toUtf8();
}

namespace {

// The values of every header line of that name (case-insensitive), trimmed.
QList<QByteArray> headerValues(QByteArrayView header, QByteArrayView name)
{
    QList<QByteArray> values;
    const QList<QByteArray> lines = header.toByteArray().split('\n');
    // Counting starts at 1 to skip the request line, whose target may contain a colon. Trimming
    // the values also removes the CR left by the split.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && QByteArrayView(line).first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            values.append(line.mid(colon + 1).trimmed());
    }
    return values;
}

// Limit for one collected chunk-size or trailer line, which keeps m_line from growing without end
// when no newline comes.
constexpr qsizetype kMaxChunkLine = 4096;

} // namespace

std::optional<BodyFraming> BodyFraming::of(QByteArrayView header)
{
    BodyFraming framing;
    const QList<QByteArray> codings = headerValues(header, "transfer-encoding");
    const QList<QByteArray> lengths = headerValues(header, "content-length");
    if (!codings.isEmpty()) {
        if (!lengths.isEmpty())
            return std::nullopt;
        // The final coding is the last item of the last such header: "gzip, chunked" passes,
        // "chunked, gzip" does not.
        const QList<QByteArray> last = codings.last().split(',');
        if (last.last().trimmed().compare("chunked", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        framing.m_state = State::ChunkSize;
        return framing;
    }
    // The default state is Done, so without either header take() returns 0 from the start.
    if (lengths.isEmpty())
        return framing;
    std::optional<qint64> length;
    // Repeated lengths are accepted only when they agree: "5, 5" gives 5, "5, 6" gives none. The
    // digits are checked by hand because toLongLong would also accept a sign; a number too large
    // for it fails through ok.
    for (const QByteArray &value : lengths) {
        for (const QByteArray &item : value.split(',')) {
            const QByteArray digits = item.trimmed();
            bool ok = !digits.isEmpty();
            for (const char c : digits)
                ok = ok && c >= '0' && c <= '9';
            const qint64 n = ok ? digits.toLongLong(&ok) : -1;
            if (!ok || (length && *length != n))
                return std::nullopt;
            length = n;
        }
    }
    framing.m_left = *length;
    framing.m_state = framing.m_left > 0 ? State::Length : State::Done;
    return framing;
}

// Walks the data through the states; m_left and m_line carry an unfinished chunk or line over to
// the next call. For "5\r\nhello\r\n0\r\n\r\n" it consumes 3, 5, 2, 3 and 2 bytes, ends in Done
// and returns 15, leaving out whatever follows.
qsizetype BodyFraming::take(QByteArrayView data)
{
    qsizetype at = 0;
    while (at < data.size() && m_state != State::Done) {
        const QByteArrayView rest = data.sliced(at);
        switch (m_state) {
        case State::Length:
        case State::ChunkData: {
            const qsizetype n = qsizetype(qMin<qint64>(m_left, rest.size()));
            at += n;
            m_left -= n;
            if (m_left == 0)
                m_state = m_state == State::Length ? State::Done : State::ChunkEnd;
            break;
        }
        case State::ChunkSize:
        case State::ChunkEnd:
        case State::Trailer: {
            const qsizetype newline = rest.indexOf('\n');
            const qsizetype n = newline < 0 ? rest.size() : newline + 1;
            m_line.append(rest.first(n));
            at += n;
            if (m_line.size() > kMaxChunkLine)
                return -1;
            // The partial line already counts as body and is passed on by the caller; the copy in
            // m_line is only for parsing once the rest arrives.
            if (newline < 0)
                break;
            QByteArray line = std::exchange(m_line, {});
            line.chop(line.endsWith("\r\n") ? 2 : 1);
            if (m_state == State::ChunkEnd) {
                if (!line.isEmpty())
                    return -1;
                m_state = State::ChunkSize;
            } else if (m_state == State::Trailer) {
                if (line.isEmpty())
                    m_state = State::Done;
            } else {
                const qsizetype semicolon = line.indexOf(';');
                const QByteArray hex = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
                // Fifteen hex digits are 60 bits, so the size always fits a qint64.
                bool ok = !hex.isEmpty() && hex.size() <= 15;
                for (const char c : hex)
                    ok = ok && std::isxdigit(static_cast<unsigned char>(c));
                const qint64 size = ok ? hex.toLongLong(&ok, 16) : -1;
                if (!ok)
                    return -1;
                m_left = size;
                // A zero chunk ends the data but not the body, which lasts until the empty line
                // after the trailers.
                m_state = size == 0 ? State::Trailer : State::ChunkData;
            }
            break;
        }
        case State::Done:
            break;
        }
    }
    return at;
}

} // namespace HttpRequestHead
