/*
 * Parses one HTTP/1.x response piece by piece, however the network splits it. feed() buffers the
 * bytes and loops over parseHead(), which chooses the body's framing, and parseBody(), which
 * passes data to onData as it arrives. The owner must call finish() when the connection ends,
 * since a body without a length has no other end mark. Done and Error are final: feed() ignores
 * later bytes.
 */
#include "http/Http1Parser.h"

namespace {
constexpr int kMaxHead = 64 * 1024;
constexpr int kMaxLine = 8 * 1024;
}

QByteArray Http1Parser::takeRemaining()
{
    // With 10 bytes expected and 4 buffered, this hands out 4 and leaves 6 to come. Bytes beyond
    // the expected count stay in the buffer, as they belong to what follows.
    const qint64 take = std::min<qint64>(m_remaining, m_buffer.size());
    const QByteArray chunk = m_buffer.left(take);
    m_buffer.remove(0, take);
    m_remaining -= take;
    return chunk;
}

Http1Parser::State Http1Parser::failWith(const char *message)
{
    m_state = State::Error;
    m_error = message;
    m_buffer.clear();
    return m_state;
}

Http1Parser::State Http1Parser::feed(const QByteArray &bytes)
{
    if (m_state == State::Done || m_state == State::Error)
        return m_state;
    m_buffer.append(bytes);
    // One call may carry a whole response, so parsing goes on until a step reports that it needs
    // more input or has ended.
    while (true) {
        if (m_state == State::Head) {
            if (!parseHead())
                return m_state;
        } else if (m_state == State::Body) {
            if (!parseBody())
                return m_state;
        } else {
            return m_state;
        }
    }
}

Http1Parser::State Http1Parser::finish()
{
    // Only a body framed by the connection's close may end this way; a partial head, or a body
    // with a length or chunks still due, is an error.
    if (m_state == State::Body && m_framing == Framing::Close) {
        if (!m_buffer.isEmpty() && onData)
            onData(m_buffer);
        m_buffer.clear();
        m_state = State::Done;
    } else if (m_state == State::Head || m_state == State::Body) {
        return failWith("connection closed before the response was complete");
    }
    return m_state;
}

// Returns true when it made progress and parsing should go on.
bool Http1Parser::parseHead()
{
    const int end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // Checked while the end is still missing, so an endless head cannot grow the buffer
        // without limit. The second check below catches a head of more than 65536 bytes that
        // arrives complete.
        if (m_buffer.size() > kMaxHead)
            failWith("response head too large");
        return false;
    }
    if (end > kMaxHead) {
        failWith("response head too large");
        return false;
    }
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end + 4);

    // Splitting at the line feed leaves a carriage return on the lines; trimmed() takes it off the
    // first and chop() off the others.
    const QList<QByteArray> lines = head.split('\n');
    QByteArray statusLine = lines.first().trimmed();
    // "HTTP/1.x SSS reason"
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ') {
        failWith("malformed status line");
        return false;
    }
    bool ok = false;
    // In "HTTP/1.1 204 No Content" the code fills positions 9 to 11, between the spaces at 8 and
    // 12.
    const int status = statusLine.mid(9, 3).toInt(&ok);
    if (!ok || status < 100 || status > 999 || (statusLine.size() > 12 && statusLine.at(12) != ' ')) {
        failWith("malformed status line");
        return false;
    }
    Headers headers;
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        // Position 0 is refused as well, because it would mean an empty header name.
        if (colon <= 0) {
            failWith("malformed header line");
            return false;
        }
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // The state stays Head and onHead is not called, so the loop in feed() goes straight on to the
    // next head.
    if (status < 200) {
        // 100 Continue and friends: the real response follows.
        return true;
    }

    m_framing = Framing::Close;
    m_length = -1;
    bool chunked = false;
    QByteArray lengthText;
    for (const auto &h : headers) {
        if (h.first.compare("transfer-encoding", Qt::CaseInsensitive) == 0 &&
            h.second.toLower().contains("chunked"))
            chunked = true;
        if (h.first.compare("content-length", Qt::CaseInsensitive) == 0) {
            // A repeated length is accepted if it is identical: "5" twice passes, "5" and "7"
            // fail, because the end of the body would be ambiguous.
            if (!lengthText.isNull() && lengthText != h.second) {
                failWith("conflicting content lengths");
                return false;
            }
            lengthText = h.second;
        }
    }
    // Chunked framing takes precedence over a length, which is then not even parsed. With neither,
    // the body runs until the connection closes.
    if (chunked) {
        m_framing = Framing::Chunked;
        m_chunkStep = ChunkStep::Size;
    } else if (!lengthText.isNull()) {
        const qint64 length = lengthText.toLongLong(&ok);
        if (!ok || length < 0) {
            failWith("malformed content length");
            return false;
        }
        m_framing = Framing::Length;
        m_length = length;
        m_remaining = length;
    }
    // Set before onHead runs, so that a change made during the callback shows in the check after
    // it.
    m_state = State::Body;
    if (onHead)
        onHead(status, headers);
    if (m_state != State::Body)   // the callback may have torn the exchange down
        return false;
    // These responses have no body whatever their headers say; waiting for one would hang until a
    // timeout. Surplus bytes are discarded.
    if (m_headRequest || status == 204 || status == 304 || (m_framing == Framing::Length && m_length == 0)) {
        m_state = State::Done;
        m_buffer.clear();
        return false;
    }
    return true;
}

bool Http1Parser::parseBody()
{
    switch (m_framing) {
    case Framing::Close:
        if (!m_buffer.isEmpty() && onData) {
            // Empties the buffer before the callback, so the same bytes cannot be handed out
            // twice.
            const QByteArray chunk = std::exchange(m_buffer, {});
            onData(chunk);
        }
        m_buffer.clear();
        return false;
    case Framing::Length: {
        if (m_buffer.isEmpty())
            return false;
        const QByteArray chunk = takeRemaining();
        // The state is settled before onData is called, so a callback that looks at it sees Done
        // with the last piece. Bytes past the announced length are dropped.
        if (m_remaining == 0) {
            m_state = State::Done;
            m_buffer.clear();
        }
        if (onData)
            onData(chunk);
        return false;
    }
    case Framing::Chunked:
        break;
    }

    // Each step consumes its part of the buffer or returns to wait for more, with m_chunkStep
    // remembering where to resume.
    while (m_state == State::Body) {
        switch (m_chunkStep) {
        case ChunkStep::Size: {
            const int eol = m_buffer.indexOf("\r\n");
            if (eol < 0) {
                if (m_buffer.size() > kMaxLine)
                    failWith("chunk size line too long");
                return false;
            }
            QByteArray sizeText = m_buffer.left(eol);
            m_buffer.remove(0, eol + 2);
            // Anything after a semicolon is a chunk extension and is ignored: "1A;x=y" is a chunk
            // of 26 bytes.
            const int semicolon = sizeText.indexOf(';');
            if (semicolon >= 0)
                sizeText.truncate(semicolon);
            sizeText = sizeText.trimmed();
            bool ok = false;
            const qint64 size = sizeText.toLongLong(&ok, 16);
            // Fifteen hex digits reach at most 2^60 - 1, which fits qint64 with room to spare.
            if (!ok || size < 0 || sizeText.size() > 15) {
                failWith("malformed chunk size");
                return false;
            }
            if (size == 0) {
                m_chunkStep = ChunkStep::Trailer;
            } else {
                m_remaining = size;
                m_chunkStep = ChunkStep::Data;
            }
            break;
        }
        case ChunkStep::Data: {
            if (m_buffer.isEmpty())
                return false;
            const QByteArray chunk = takeRemaining();
            // A chunk that is only partly buffered stays in this step, and the next round returns
            // on the empty buffer.
            if (m_remaining == 0)
                m_chunkStep = ChunkStep::DataEnd;
            if (onData)
                onData(chunk);
            break;
        }
        case ChunkStep::DataEnd:
            // The line end after the data may itself be split between reads, so both bytes are
            // awaited before it is judged.
            if (m_buffer.size() < 2)
                return false;
            if (!m_buffer.startsWith("\r\n")) {
                failWith("malformed chunk end");
                return false;
            }
            m_buffer.remove(0, 2);
            m_chunkStep = ChunkStep::Size;
            break;
        case ChunkStep::Trailer: {
            const int eol = m_buffer.indexOf("\r\n");
            if (eol < 0) {
                // Bounds a single trailer line that has not ended yet, since finished lines are
                // removed one at a time.
                if (m_buffer.size() > kMaxHead)
                    failWith("trailer too large");
                return false;
            }
            m_buffer.remove(0, eol + 2);
            // An empty line ends the response. For "0\r\n\r\n" the size step takes the first three
            // bytes, and this step then finds the line end at position 0.
            if (eol == 0) {
                m_state = State::Done;
                m_buffer.clear();
            }
            break;
        }
        }
    }
    return false;
}
