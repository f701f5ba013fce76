#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <functional>

// Incremental HTTP/1.1 response reader: status line, headers, then a body
// framed by Content-Length, chunked coding or the end of the connection.
// Interim 1xx responses are skipped. Self-contained so it can be fuzzed.
class Http1Parser {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    enum class State { Head, Body, Done, Error };

    // A response to HEAD, or with status 204/304, has no body whatever its headers say.
    explicit Http1Parser(bool headRequest = false) : m_headRequest(headRequest) {}

    std::function<void(int status, const Headers &headers)> onHead;
    std::function<void(const QByteArray &chunk)> onData;

    // Consumes bytes; returns the state afterwards. Bytes after the end of the
    // response are ignored.
    State feed(const QByteArray &bytes);
    // The peer closed the connection: completes a close-delimited body,
    // anything else unfinished becomes an error.
    State finish();

    State state() const { return m_state; }
    QByteArray error() const { return m_error; }
    qint64 contentLength() const { return m_length; }   // -1 when unknown

private:
    bool parseHead();
    bool parseBody();
    State failWith(const char *message);
    // The buffered part of the current body part or chunk, taken out.
    QByteArray takeRemaining();

    bool m_headRequest;
    State m_state = State::Head;
    QByteArray m_buffer;
    QByteArray m_error;
    enum class Framing { Length, Chunked, Close } m_framing = Framing::Close;
    qint64 m_length = -1;
    qint64 m_remaining = 0;          // of the current body part or chunk
    enum class ChunkStep { Size, Data, DataEnd, Trailer } m_chunkStep = ChunkStep::Size;
};
