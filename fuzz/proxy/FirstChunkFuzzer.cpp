// Any first chunk a client may send: classification, target parsing and, for
// complete HTTP heads, the rewrite must hold their promises.
#include "proxy/server/FirstChunk.h"
#include "proxy/server/HttpRequestHead.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray chunk(reinterpret_cast<const char *>(data), qsizetype(size));
    const RequestKind kind = classifyFirstChunk(chunk);
    if (kind == RequestKind::Socks && size > 4)
        std::abort();

    if (const auto target = HttpRequestHead::connectTarget(chunk)) {
        if (target->host.isEmpty() || target->host.contains(QLatin1Char(':')))
            std::abort();
    }
    if (const auto target = HttpRequestHead::httpTarget(chunk)) {
        if (target->host.isEmpty())
            std::abort();
    }

    const qsizetype end = HttpRequestHead::headerEnd(chunk);
    if (end >= 0) {
        const QByteArray head = chunk.left(end);
        const QByteArray rewritten = HttpRequestHead::rewriteHeader(head);
        // Every rewritten head asks for the connection to close and still ends
        // where the head ended.
        if (!rewritten.contains("Connection: close") || !rewritten.endsWith("\r\n\r\n"))
            std::abort();
    }
    return 0;
}
