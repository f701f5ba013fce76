#pragma once

#include "http/HttpTransport.h"
#include "zodevad/SecureConnectionManager.h"

#include <memory>

// The transport installed by secureDio: https requests over the manager's
// shared HTTP/2 connections (HTTP/1.1 on the same socket when the server does
// not choose h2); plain http and proxied requests go to the fallback transport.
class Http2Transport : public HttpTransport {
public:
    Http2Transport(std::shared_ptr<SecureConnectionManager> manager, std::shared_ptr<HttpTransport> fallback);
    ~Http2Transport() override;

    QCoro::Task<void> send(HttpRequest request, ResponseSink sink) override;
    void close() override;

    SecureConnectionManager &manager() { return *m_manager; }

private:
    // The rest, with the manager and the fallback held: the transport may be
    // dropped while it runs.
    static QCoro::Task<void> sendHeld(std::shared_ptr<SecureConnectionManager> manager,
                                      std::shared_ptr<HttpTransport> fallback, HttpRequest request, ResponseSink sink);

    std::shared_ptr<SecureConnectionManager> m_manager;
    std::shared_ptr<HttpTransport> m_fallback;
};

class HttpClient;
// Gives the client the transport's secure connections, with the secure
// address (server name + pinned certificate fingerprint) when one is set.
HttpClient &secureDio(HttpClient &client, std::optional<QUrl> secureUri);
