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
    // Most requests find their connection open: the stream's own task is
    // theirs, with no lease to make and no frame of ours. The connection
    // outlives its streams whatever becomes of the transport.
    if (request.isHttps() && request.proxy.isEmpty())
        if (Http2Connection *open = m_manager->openConnection(request))
            return open->send(std::move(request), std::move(sink));
    return sendHeld(m_manager, m_fallback, std::move(request), std::move(sink));
}

QCoro::Task<void> Http2Transport::sendHeld(std::shared_ptr<SecureConnectionManager> manager,
                                           std::shared_ptr<HttpTransport> fallback, HttpRequest request,
                                           ResponseSink sink)
{
    if (!request.isHttps() || !request.proxy.isEmpty()) {
        co_await fallback->send(std::move(request), std::move(sink));
        co_return;
    }
    auto lease = co_await manager->getConnection(request);
    if (lease.http1) {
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
