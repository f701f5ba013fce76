#include "proxy/server/HttpHandler.h"

void HttpHandler::prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &firstChunk,
                          Ready ready)
{
    openUpstream(HttpRequestHead::httpTarget(firstChunk), upstreamAddress, upstreamPort, std::move(ready));
}

std::optional<QByteArray> HttpHandler::onHead(const QByteArray &collected, qsizetype end)
{
    m_upstream->add(HttpRequestHead::rewriteHeader(QByteArrayView(collected).first(end)));
    if (end < collected.size())
        m_upstream->add(collected.constData() + end, collected.size() - end);
    return std::nullopt;
}
