/*
 * Opens the SOCKS connection to the requested target and gathers the client's bytes until the
 * request head is complete. openUpstream sets the m_upstream that payload is later written to, so
 * it has to succeed before dispose passes anything on.
 */
#include "proxy/server/HeadHandler.h"

#include "proxy/server/SocksSocket.h"

void HeadHandler::openUpstream(const std::optional<HttpRequestHead::Target> &target,
                               const QHostAddress &upstreamAddress, quint16 upstreamPort, Ready ready)
{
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

std::optional<QByteArray> HeadHandler::dispose(const char *data, qsizetype size)
{
    if (m_headDone) {
        onPayload(data, size);
        return std::nullopt;
    }
    m_header.append(data, size);
    const qsizetype end = HttpRequestHead::headerEnd(m_header);
    if (end < 0) {
        if (m_header.size() > kMaxHeader)
            throw SocketError(QStringLiteral("Request header too large"));
        return std::nullopt;
    }
    m_headDone = true;
    // m_headDone is already set, so later chunks bypass the buffer; the exchange leaves m_header
    // empty instead of keeping the head for the whole connection.
    return onHead(std::exchange(m_header, {}), end);
}

void HeadHandler::onPayload(const char *data, qsizetype size)
{
    m_upstream->add(data, size);
}
