/*
 * Parses the head of an HTTP request and answers questions about who sent it. parse() splits the
 * head at CRLF, takes the first line as the request line and the rest as headers, and gives
 * nothing at the first malformed line. hostIsLoopback() and isCrossSite() then work on the stored
 * headers and only report; acting on the answer is left to the caller.
 */
#include "util/LocalRequest.h"

namespace {

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == ':' || c == '(' || c == ')' || c == ',' || c == ';' || c == '"' ||
            c == '/' || c == '[' || c == ']' || c == '?' || c == '=' || c == '{' || c == '}' || c == '\\' ||
            c == '<' || c == '>' || c == '@')
            return false;
    }
    return true;
}

bool hasControl(QByteArrayView text)
{
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up are not taken for values below 0x20 where char is
        // signed.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return true;
    }
    return false;
}

bool isLoopbackName(QByteArrayView host)
{
    return host == "127.0.0.1" || host.compare("localhost", Qt::CaseInsensitive) == 0 || host == "[::1]";
}

} // namespace

std::optional<LocalRequest> LocalRequest::parse(QByteArrayView head)
{
    LocalRequest request;
    bool first = true;
    qsizetype at = 0;
    while (at <= head.size()) {
        qsizetype end = head.indexOf(QByteArrayView("\r\n"), at);
        if (end < 0)
            end = head.size();
        const QByteArray line = head.sliced(at, end - at).toByteArray();
        // After the last line this lies past the size and ends the loop. A head that ends in CRLF
        // leaves one empty line, which fails for want of a colon.
        at = end + 2;
        if (first) {
            first = false;
            const QList<QByteArray> parts = line.split(' ');
            // The count is tested first, since the other tests index the parts. A doubled space
            // makes an extra empty part and fails.
            if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') || hasControl(parts[1]) ||
                (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
                return std::nullopt;
            request.method = parts[0];
            request.target = parts[1];
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return std::nullopt;
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (hasControl(value))
            return std::nullopt;
        request.headers.append({line.left(colon), value});
    }
    return request;
}

QByteArray LocalRequest::header(QByteArrayView name) const
{
    for (const auto &h : headers)
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool LocalRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &h : headers)
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray LocalRequest::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

bool LocalRequest::hostIsLoopback(quint16 port) const
{
    int count = 0;
    for (const auto &h : headers)
        count += QByteArrayView(h.first).compare("host", Qt::CaseInsensitive) == 0;
    // Two Host headers would leave open which one counts, so exactly one must be present.
    if (count != 1)
        return false;
    const QByteArray host = header("host");
    const qsizetype colon = host.lastIndexOf(':');
    // The last colon of "[::1]" lies inside the address, so a closing bracket at the end means no
    // port is written.
    if (colon < 0 || host.endsWith(']'))
        return isLoopbackName(host);
    bool ok = false;
    const uint written = host.mid(colon + 1).toUInt(&ok);
    return ok && written == port && isLoopbackName(QByteArrayView(host).first(colon));
}

bool LocalRequest::isCrossSite(quint16 port) const
{
    // hasHeader() keeps an absent Origin apart from an empty one, which counts as foreign, as does
    // "null".
    if (hasHeader("origin")) {
        const QByteArray origin = header("origin");
        const QByteArray suffix = ':' + QByteArray::number(port);
        if (origin != "http://127.0.0.1" + suffix && origin != "http://localhost" + suffix)
            return true;
    }
    if (hasHeader("sec-fetch-site")) {
        const QByteArray site = header("sec-fetch-site").toLower();
        // "same-site" counts as foreign too, since pages on other ports of the same host send it.
        if (site != "same-origin" && site != "none")
            return true;
    }
    return false;
}
