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

// Where the body of a request ends in what follows its head, so that the
// bytes after it (a second request meant for another host, perhaps) are not
// passed to the first request's server.
class BodyFraming {
public:
    // From a complete head: Transfer-Encoding chunked, a Content-Length, or no
    // body. None when the framing is ambiguous (both headers, lengths that
    // differ or do not parse, a transfer coding other than a final chunked).
    static std::optional<BodyFraming> of(QByteArrayView header);

    // How many leading bytes of data still belong to the body (all of them
    // until it ends), or -1 when a chunked body is malformed.
    qsizetype take(QByteArrayView data);
    bool done() const { return m_state == State::Done; }

private:
    enum class State { Length, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };
    State m_state = State::Done;
    qint64 m_left = 0;   // body or chunk bytes still to come
    QByteArray m_line;   // a chunk-size or trailer line being collected
};

} // namespace HttpRequestHead
