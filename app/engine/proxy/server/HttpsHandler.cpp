#include "proxy/server/HttpsHandler.h"

const QByteArray HttpsHandler::kEstablished("HTTP/1.1 200 Connection Established\r\nConnection: close\r\n\r\n");

void HttpsHandler::prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &firstChunk,
                           Ready ready)
{
    openUpstream(HttpRequestHead::connectTarget(firstChunk), upstreamAddress, upstreamPort, std::move(ready));
}

std::optional<QByteArray> HttpsHandler::onHead(const QByteArray &collected, qsizetype end)
{
    // Bytes after the blank line belong to the tunnel. They are queued at once:
    // the two sockets are independent, so this cannot overtake the answer the
    // caller writes to the client.
    if (end < collected.size())
        m_upstream->add(collected.constData() + end, collected.size() - end);
    return kEstablished;
}
