// HTTP/1.1 responses from a server, fed in two pieces split at the first byte.
#include "http/Http1Parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The split ranges from 0 to the payload length, so either piece may be empty. Five bytes
    // starting with 7 give 7 % 5 = 2: two bytes, then two.
    const size_t split = data[0] % (size);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    Http1Parser parser;
    qint64 received = 0;
    bool headSeen = false;
    // The head must be reported once, before any data, and an interim 1xx status must not arrive
    // here.
    parser.onHead = [&](int status, const Http1Parser::Headers &) {
        if (status < 200 || status > 999 || headSeen)
            __builtin_trap();
        headSeen = true;
    };
    parser.onData = [&](const QByteArray &chunk) {
        if (!headSeen)
            __builtin_trap();
        received += chunk.size();
    };
    parser.feed(bytes.left(qsizetype(split)));
    parser.feed(bytes.mid(qsizetype(split)));
    parser.finish();
    // A negative content length skips this comparison.
    if (parser.state() == Http1Parser::State::Done && parser.contentLength() >= 0 && received > parser.contentLength())
        __builtin_trap();
    return 0;
}
