/*
 * Opens a fresh socket for each request, with address, proxy and TLS settings taken from that
 * request, then runs one HTTP/1.1 exchange on it. The opened socket stays in this coroutine's
 * frame until the exchange has completed.
 */
#include "http/Http1Transport.h"

#include "http/Http1Exchange.h"
#include "http/SocketOpener.h"

QCoro::Task<void> Http1Transport::send(HttpRequest request, ResponseSink sink)
{
    SocketParams params;
    params.host = request.host();
    params.port = quint16(request.port());
    params.tls = request.isHttps();
    params.serverName = request.host();
    params.alpn = {QByteArrayLiteral("http/1.1")};
    params.connectTimeoutMs = request.connectTimeoutMs;
    params.cancelToken = request.cancelToken;
    const bool viaProxy = !request.proxy.isEmpty();
    if (viaProxy) {
        params.proxy = request.proxy;
        if (request.isHttps())
            params.proxyTarget = QStringLiteral("%1:%2").arg(request.host()).arg(request.port());
    }
    // Plain http through a proxy needs no tunnel: the proxy takes the full address.
    if (viaProxy && !request.isHttps()) {
        const auto colon = request.proxy.lastIndexOf(QLatin1Char(':'));
        params.host = request.proxy.left(colon);
        params.port = quint16(request.proxy.mid(colon + 1).toUInt());
        // With the proxy as the direct target, an empty proxy field keeps openSocket from sending
        // CONNECT. For "p:3128" the host becomes p and the port 3128.
        params.proxy.clear();
    }
    // Worked out before the request is moved away below.
    const bool absoluteForm = viaProxy && !request.isHttps();
    auto opened = co_await openSocket(std::move(params));
    co_await exchangeHttp1(opened.socket.get(), std::move(request), std::move(sink), absoluteForm);
}
