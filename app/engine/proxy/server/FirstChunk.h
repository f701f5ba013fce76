#pragma once

#include <QByteArrayView>

// What a client speaks, judged from the first chunk it sends. Qt Core only, so
// the fuzzer can compile it on its own.
enum class RequestKind {
    Socks, // one of the three SOCKS5 greetings that offer "no authentication"
    Https, // an HTTP CONNECT tunnel request
    Http,  // a plain HTTP proxy request
    Unknown,
};

// The whole chunk must be a greeting for SOCKS5 (a greeting split over two
// reads is not one); the HTTP kinds only look at how the chunk starts. The
// prefixes are ASCII, so comparing bytes gives the same answer as comparing
// the decoded text.
RequestKind classifyFirstChunk(QByteArrayView chunk);

const char *requestKindName(RequestKind kind);
