// Any bytes as the head of a request to a loopback server: the parser either
// refuses them or gives a request whose parts hold no line breaks, and the
// checks of who asks never crash.
#include "util/LocalRequest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView head(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto request = LocalRequest::parse(head);
    if (!request)
        return 0;
    if (request->method.isEmpty() || !request->target.startsWith('/') || !request->path().startsWith('/'))
        std::abort();
    for (const auto &h : request->headers) {
        if (h.first.isEmpty() || h.first.contains('\n') || h.second.contains('\n') || h.second.contains('\r'))
            std::abort();
    }
    for (const quint16 port : {quint16(80), quint16(12301)}) {
        if (request->hostIsLoopback(port) && request->header("host").isEmpty())
            std::abort();
        (void)request->isCrossSite(port);
    }
    return 0;
}
