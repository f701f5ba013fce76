#pragma once

#include "proxy/server/ProtocolHandler.h"

// A SOCKS5 client: its bytes, greeting included, pass to the upstream SOCKS5
// port unchanged, and the upstream answers it directly.
class SocksHandler : public ProtocolHandler {
public:
    void prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &firstChunk,
                 Ready ready) override;
    std::optional<QByteArray> dispose(const char *data, qsizetype size) override;
};
