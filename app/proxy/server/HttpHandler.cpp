#include "proxy/server/HttpHandler.h"

#include "proxy/server/HttpRequestHead.h"
#include "proxy/server/SocksSocket.h"

void HttpHandler::prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &firstChunk,
                          Ready ready)
{
    const auto target = HttpRequestHead::httpTarget(firstChunk);
    if (!target) {
        ready(QStringLiteral("Invalid request"));
        return;
    }
    std::unique_ptr<SocksSocket> socket;
    try {
        socket = std::make_unique<SocksSocket>(target->host, target->port);
    } catch (const SocketError &e) {
        ready(e.message());
        return;
    }
    SocksSocket *raw = socket.get();
    m_upstream = std::move(socket);
    raw->start(upstreamAddress, upstreamPort, std::move(ready));
}

std::optional<QByteArray> HttpHandler::dispose(const char *data, qsizetype size)
{
    if (m_headerSent) {
        m_upstream->add(data, size);
        return std::nullopt;
    }
    m_header.append(data, size);
    const qsizetype end = HttpRequestHead::headerEnd(m_header);
    if (end < 0) {
        if (m_header.size() > kMaxHeader)
            throw SocketError(QStringLiteral("Request header too large"));
        return std::nullopt;
    }
    const QByteArray collected = std::exchange(m_header, {});
    m_upstream->add(HttpRequestHead::rewriteHeader(QByteArrayView(collected).first(end)));
    if (end < collected.size())
        m_upstream->add(collected.constData() + end, collected.size() - end);
    m_headerSent = true;
    return std::nullopt;
}
