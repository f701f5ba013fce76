#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Reading and rewriting the head of a proxied HTTP request. Qt Core only, so
// the fuzzer can compile it on its own.
namespace HttpRequestHead {

struct Target {
    QString host;
    int port = 0;
};

// Offset just past the first CR LF CR LF, or -1 when the head is incomplete.
qsizetype headerEnd(QByteArrayView bytes);

// "CONNECT host:port ..." -> host and port. No IPv6 literals: the target must
// split at ":" into exactly two parts.
std::optional<Target> connectTarget(QByteArrayView firstChunk);

// "METHOD absolute-URI ..." -> the URI's host and its port (written, or the
// scheme's default). The request line must be valid UTF-8.
std::optional<Target> httpTarget(QByteArrayView firstChunk);

// The request target in origin form: path (at least "/"), then "?" and the
// query when there is one; the fragment is dropped.
QString originForm(const QString &target);

// Rewrites a complete head (through its CR LF CR LF) for the upstream server:
// origin-form target, Proxy-Connection -> Connection, and "Connection: close".
QByteArray rewriteHeader(QByteArrayView header);

} // namespace HttpRequestHead
