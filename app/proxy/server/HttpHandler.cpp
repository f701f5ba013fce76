#include "proxy/server/HttpHandler.h"

void HttpHandler::prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &firstChunk,
                          Ready ready)
{
    openUpstream(HttpRequestHead::httpTarget(firstChunk), upstreamAddress, upstreamPort, std::move(ready));
}

std::optional<QByteArray> HttpHandler::dispose(const char *data, qsizetype size)
{
    if (headDone()) {
        m_upstream->add(data, size);
        return std::nullopt;
    }
    const auto head = collectHead(data, size);
    if (!head)
        return std::nullopt;
    const auto &[collected, end] = *head;
    m_upstream->add(HttpRequestHead::rewriteHeader(QByteArrayView(collected).first(end)));
    if (end < collected.size())
        m_upstream->add(collected.constData() + end, collected.size() - end);
    return std::nullopt;
}
