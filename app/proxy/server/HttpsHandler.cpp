#include "proxy/server/HttpsHandler.h"

#include "proxy/server/HttpRequestHead.h"
#include "proxy/server/SocksSocket.h"

const QByteArray HttpsHandler::kEstablished("HTTP/1.1 200 Connection Established\r\nConnection: close\r\n\r\n");

void HttpsHandler::prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &firstChunk,
                           Ready ready)
{
    const auto target = HttpRequestHead::connectTarget(firstChunk);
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

std::optional<QByteArray> HttpsHandler::dispose(const char *data, qsizetype size)
{
    if (m_established) {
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
    m_established = true;
    const QByteArray header = std::exchange(m_header, {});
    // Bytes after the blank line belong to the tunnel. They are queued at once:
    // the two sockets are independent, so this cannot overtake the answer the
    // caller writes to the client.
    if (end < header.size())
        m_upstream->add(header.constData() + end, header.size() - end);
    return kEstablished;
}
