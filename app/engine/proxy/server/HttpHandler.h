#pragma once

#include "proxy/server/HeadHandler.h"

// A plain HTTP proxy client: the request's host is reached through SOCKS5 and
// the first request head is rewritten for an origin server (origin-form
// target, "Connection: close"), its body passes unchanged. The connection
// serves that one request: what the client sends after the body (a further
// request, maybe for another host) is dropped, and the connection closes
// after the answer.
class HttpHandler : public HeadHandler {
public:
    void prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &firstChunk,
                 Ready ready) override;

protected:
    std::optional<QByteArray> onHead(const QByteArray &collected, qsizetype end) override;
    void onPayload(const char *data, qsizetype size) override;

private:
    HttpRequestHead::BodyFraming m_body;
};
