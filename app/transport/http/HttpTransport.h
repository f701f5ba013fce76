#pragma once

#include "http/HttpTypes.h"

#include <QCoro/QCoroTask>

// What actually moves a request over the network. The client holds one and may
// have it replaced (the secure HTTP/2 transport replaces the plain one).
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends the request; delivers the head and then the body to the sink, and
    // completes when the body has ended. Failures are TransportErrors.
    virtual QCoro::Task<void> send(HttpRequest request, ResponseSink sink) = 0;
    // Lets go of pooled connections (they finish once idle).
    virtual void close() {}
};
