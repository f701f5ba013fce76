/*
 * Routes each request to one of three paths. Requests that are not https, or that name a proxy, go
 * to the fallback transport; the rest run on an HTTP/2 connection the manager already has open, or
 * on whatever a new lease brings. A lease holds either an HTTP/1.1 socket for this request alone
 * or a shared HTTP/2 connection.
 */
#include "zodevad/Http2Transport.h"

#include "http/Http1Exchange.h"
#include "http/Http1Transport.h"
#include "http/HttpClient.h"

#include <QSslSocket>

Http2Transport::Http2Transport(std::shared_ptr<SecureConnectionManager> manager, std::shared_ptr<HttpTransport> fallback)
    : m_manager(std::move(manager)), m_fallback(std::move(fallback))
{
}

Http2Transport::~Http2Transport()
{
    m_manager->close();
}

void Http2Transport::close()
{
    m_manager->close();
}

QCoro::Task<void> Http2Transport::send(HttpRequest request, ResponseSink sink)
{
    auto manager = m_manager;   // the transport may be dropped while this runs
    if (!request.isHttps() || !request.proxy.isEmpty()) {
        auto fallback = m_fallback;
        co_await fallback->send(std::move(request), std::move(sink));
        co_return;
    }
    // Most requests find their connection open: no lease to make.
    if (Http2Connection *open = manager->openConnection(request)) {
        co_await open->send(std::move(request), std::move(sink));
        co_return;
    }
    auto lease = co_await manager->getConnection(request);
    if (lease.http1) {
        // The socket moves into this coroutine's frame, so it lives exactly as long as the
        // exchange and is not shared with another request.
        auto socket = std::move(lease.http1);
        co_await exchangeHttp1(socket.get(), std::move(request), std::move(sink));
        co_return;
    }
    if (!lease.h2)
        throw TransportError(TransportError::Kind::ConnectionFailure, QStringLiteral("connection closed"));
    co_await lease.h2->send(std::move(request), std::move(sink));
}

HttpClient &secureDio(HttpClient &client, std::optional<QUrl> secureUri)
{
    // The callback keeps its own copy of secureUri, and the manager runs it for each new
    // connection attempt.
    auto manager = std::make_shared<SecureConnectionManager>(
        [secureUri](ClientSetting &setting) { setting.secureUri = secureUri; });
    client.setTransport(std::make_shared<Http2Transport>(std::move(manager), std::make_shared<Http1Transport>()));
    return client;
}
