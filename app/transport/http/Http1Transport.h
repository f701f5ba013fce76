#pragma once

#include "http/HttpTransport.h"

// The plain transport: a fresh TCP (and TLS) connection per request through
// the system resolver, HTTP/1.1, certificates checked in the usual way.
// Through an HTTP proxy when the request names one.
class Http1Transport : public HttpTransport {
public:
    QCoro::Task<void> send(HttpRequest request, ResponseSink sink) override;
};
