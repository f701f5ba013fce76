/*
 * Carries one plain HTTP request upstream: the target comes from the request line, the head is
 * checked and rewritten, and the body follows as far as its framing reaches. onHead sets m_body
 * before it forwards any payload, because onPayload relies on it.
 */
#include "proxy/server/HttpHandler.h"

void HttpHandler::prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &firstChunk,
                          Ready ready)
{
    openUpstream(HttpRequestHead::httpTarget(firstChunk), upstreamAddress, upstreamPort, std::move(ready));
}

std::optional<QByteArray> HttpHandler::onHead(const QByteArray &collected, qsizetype end)
{
    const QByteArrayView head = QByteArrayView(collected).first(end);
    // A body two parsers could read differently is how requests get smuggled.
    const auto framing = HttpRequestHead::BodyFraming::of(head);
    if (!framing)
        throw SocketError(QStringLiteral("Ambiguous request body"));
    m_body = *framing;
    m_upstream->add(HttpRequestHead::rewriteHeader(head));
    if (end < collected.size())
        onPayload(collected.constData() + end, collected.size() - end);
    return std::nullopt;
}

void HttpHandler::onPayload(const char *data, qsizetype size)
{
    const qsizetype body = m_body.take(QByteArrayView(data, size));
    if (body < 0)
        throw SocketError(QStringLiteral("Malformed request body"));
    // With "Content-Length: 5" and 8 bytes after the head, take() returns 5 and the last 3 go
    // nowhere.
    if (body > 0)
        m_upstream->add(data, body);
}
