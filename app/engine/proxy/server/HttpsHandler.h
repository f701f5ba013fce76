#pragma once

#include "proxy/server/HeadHandler.h"

// An HTTP CONNECT client: the tunnel's target is reached through SOCKS5; the
// client gets the 200 answer once its request head is complete, and from then
// on its bytes pass unchanged. The CONNECT head itself never goes upstream.
class HttpsHandler : public HeadHandler {
public:
    void prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &firstChunk,
                 Ready ready) override;

    static const QByteArray kEstablished;

protected:
    std::optional<QByteArray> onHead(const QByteArray &collected, qsizetype end) override;
};
