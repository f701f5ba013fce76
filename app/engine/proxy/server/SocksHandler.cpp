/*
 * prepare opens a plain upstream connection and ignores the first chunk, because ProxyHandler
 * hands it to dispose once the connection is ready.
 */
#include "proxy/server/SocksHandler.h"

#include "proxy/server/StreamSocket.h"

void SocksHandler::prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &,
                           Ready ready)
{
    m_upstream = StreamSocket::connectTo(upstreamAddress, upstreamPort, std::move(ready));
}

std::optional<QByteArray> SocksHandler::dispose(const char *data, qsizetype size)
{
    m_upstream->add(data, size);
    return std::nullopt;
}
