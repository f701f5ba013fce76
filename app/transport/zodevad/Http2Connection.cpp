#include "zodevad/Http2Connection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QVarLengthArray>

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <charconv>
#include <cstring>

// State of one request, owned by m_streams until the stream ends. The request is kept here because
// nghttp2 fetches the body piece by piece long after send() has submitted it.
struct Http2Connection::Stream {
    int32_t id = -1;
    HttpRequest request;
    ResponseSink sink;
    Completion<void> done;
    qint64 bodyOffset = 0;
    int status = 0;
    HttpHeaders headers;
    bool headDelivered = false;
    bool complete = false;     // END_STREAM received
    qint64 sendDeadline = 0;   // on the connection's clock; 0: none
    qint64 receiveDeadline = 0;
    QMetaObject::Connection cancelConnection;

    void fail(const TransportError &error) { done.fail(error); }
};

// The nghttp2 callbacks, with access to the connection's state.
struct Http2Callbacks {
    static Http2Connection *self(void *user) { return static_cast<Http2Connection *>(user); }

    // Callbacks find streams by id and have to expect null: connection-wide frames such as
    // SETTINGS carry id 0, and a stream may already have been removed.
    static Http2Connection::Stream *stream(Http2Connection *c, int32_t id)
    {
        auto it = c->m_streams.find(id);
        return it == c->m_streams.end() ? nullptr : it->second.get();
    }

    // A header field's text; one from the protocol's static table (most
    // names) is used where nghttp2 keeps it, for the life of the program.
    static QByteArray text(nghttp2_rcbuf *buffer)
    {
        const nghttp2_vec v = nghttp2_rcbuf_get_buf(buffer);
        const auto *data = reinterpret_cast<const char *>(v.base);
        return nghttp2_rcbuf_is_static(buffer) ? QByteArray::fromRawData(data, qsizetype(v.len))
                                               : QByteArray(data, qsizetype(v.len));
    }

    static int onHeader(nghttp2_session *, const nghttp2_frame *frame, nghttp2_rcbuf *name, nghttp2_rcbuf *value,
                        uint8_t, void *user)
    {
        if (frame->hd.type != NGHTTP2_HEADERS)
            return 0;
        auto *s = stream(self(user), frame->hd.stream_id);
        if (!s || s->headDelivered)
            return 0;   // trailers are dropped
        const nghttp2_vec n = nghttp2_rcbuf_get_buf(name);
        const auto nameView = QByteArrayView(n.base, qsizetype(n.len));
        if (nameView == ":status") {
            const nghttp2_vec v = nghttp2_rcbuf_get_buf(value);
            s->status = QByteArrayView(v.base, qsizetype(v.len)).toInt();
        } else if (!nameView.startsWith(':')) {
            if (s->headers.isEmpty())
                s->headers.reserve(8);   // a response's usual few, without regrowing
            s->headers.append({text(name), text(value)});
        }
        return 0;
    }

    static int onFrameRecv(nghttp2_session *, const nghttp2_frame *frame, void *user)
    {
        auto *c = self(user);
        // Just a mark: isOpen() turns false and send() refuses new requests, while streams already
        // running may still finish.
        if (frame->hd.type == NGHTTP2_GOAWAY) {
            c->m_goaway = true;
            return 0;
        }
        auto *s = stream(c, frame->hd.stream_id);
        if (!s)
            return 0;
        // nghttp2 reports the frame after all its fields have passed through onHeader(), so status
        // and headers are complete here.
        if (frame->hd.type == NGHTTP2_HEADERS && !s->headDelivered) {
            if (s->status >= 100 && s->status < 200) {
                // For a 103 followed by a 200, the fields of the 103 are dropped and the next
                // block fills the list afresh; the sink sees the 200 alone.
                s->status = 0;      // interim answer: wait for the real one
                s->headers.clear();
            } else if (s->status > 0) {
                s->headDelivered = true;
                c->armReceive(*s);
                if (s->sink.head && !s->done.isDone())
                    s->sink.head(s->status, s->headers);
            }
        }
        if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
            (frame->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
            // The mark can come with the headers, when there is no body, or with the last data.
            // onStreamClose() uses it to tell a full answer from one cut short.
            s->complete = true;
            s->receiveDeadline = 0;
        }
        return 0;
    }

    static int onData(nghttp2_session *, uint8_t, int32_t id, const uint8_t *data, size_t len, void *user)
    {
        auto *c = self(user);
        auto *s = stream(c, id);
        // A cancelled or timed-out stream stays in the map until nghttp2 closes it, and data still
        // arriving for it is dropped here.
        if (!s || s->done.isDone())
            return 0;
        // Each chunk restarts the timeout, so it limits the pause between chunks and not the whole
        // download. With 30000 ms, chunks 20 seconds apart can go on for hours.
        c->armReceive(*s);
        if (s->sink.data)
            s->sink.data(QByteArray(reinterpret_cast<const char *>(data), qsizetype(len)));
        return 0;
    }

    static int onFrameSend(nghttp2_session *, const nghttp2_frame *frame, void *user)
    {
        auto *c = self(user);
        auto *s = stream(c, frame->hd.stream_id);
        if (s && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) &&
            (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA)) {
            // The request is now fully handed out, so the send timeout gives way to the receive
            // timeout. If the server answered before the body was out, the head has already armed
            // the latter.
            s->sendDeadline = 0;
            if (!s->headDelivered)
                c->armReceive(*s);
        }
        return 0;
    }

    static int onStreamClose(nghttp2_session *, int32_t id, uint32_t errorCode, void *user)
    {
        auto *c = self(user);
        auto *s = stream(c, id);
        if (!s)
            return 0;
        std::exception_ptr error;   // none: answered in full
        // A refused stream is reported as a connection failure, so callers can tell it from an
        // answer that broke off, which is a protocol failure.
        if (errorCode == NGHTTP2_REFUSED_STREAM)
            error = std::make_exception_ptr(TransportError(TransportError::Kind::ConnectionFailure,
                                                           QStringLiteral("the server refused the stream")));
        else if (!s->complete || !s->headDelivered || errorCode != NGHTTP2_NO_ERROR)
            error = std::make_exception_ptr(
                TransportError(TransportError::Kind::ProtocolFailure,
                               QStringLiteral("stream reset by the server: %1")
                                   .arg(QString::fromLatin1(nghttp2_http2_strerror(errorCode)))));
        // Read from the socket: the waiter resumes once nghttp2 is done with
        // this read (see deliverEnded). Otherwise (a stream closed by what we
        // sent) from the event loop.
        if (c->m_inReceive && !s->done.isDone())
            c->m_ended.emplace_back(s->done, error);
        else if (error)
            s->done.reject(error);
        else
            s->done.resolve();
        // Destroys the stream, so s must not be used after this. The completion lives on in
        // m_ended and with the waiter.
        c->streamEnded(id);
        return 0;
    }

    static ssize_t readBody(nghttp2_session *, int32_t id, uint8_t *buf, size_t length, uint32_t *flags,
                            nghttp2_data_source *, void *user)
    {
        auto *s = stream(self(user), id);
        if (!s) {
            *flags |= NGHTTP2_DATA_FLAG_EOF;
            return 0;
        }
        // Each call copies as much as fits. A body of 40000 bytes read through buffers of 16384
        // goes out as 16384, 16384 and 7232, with the end flag on the last piece.
        const qint64 left = s->request.body.size() - s->bodyOffset;
        const size_t n = size_t(std::min<qint64>(left, qint64(length)));
        std::memcpy(buf, s->request.body.constData() + s->bodyOffset, n);
        s->bodyOffset += qint64(n);
        if (s->bodyOffset >= s->request.body.size())
            *flags |= NGHTTP2_DATA_FLAG_EOF;
        return ssize_t(n);
    }
};

Http2Connection::Http2Connection(std::unique_ptr<QSslSocket> socket, QObject *parent)
    : QObject(parent), m_socket(std::move(socket))
{
    m_clock.start();
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &Http2Connection::checkDeadlines);
    nghttp2_session_callbacks *callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_header_callback2(callbacks, &Http2Callbacks::onHeader);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Http2Callbacks::onFrameRecv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Http2Callbacks::onData);
    nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, &Http2Callbacks::onFrameSend);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Http2Callbacks::onStreamClose);
    nghttp2_session_client_new(&m_session, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);

    // Larger windows than the protocol's 64 KiB default, so downloads are not
    // held back by window updates; no server push.
    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 1 << 20},
    };
    nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, settings, std::size(settings));
    nghttp2_session_set_local_window_size(m_session, NGHTTP2_FLAG_NONE, 0, 16 << 20);

    connect(m_socket.get(), &QIODevice::readyRead, this, &Http2Connection::onReadyRead);
    connect(m_socket.get(), &QAbstractSocket::disconnected, this, [this] {
        failAll(TransportError(TransportError::Kind::ConnectionFailure, QStringLiteral("connection closed by the server")));
        closeSocket();
    });
    connect(m_socket.get(), &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        failAll(TransportError(TransportError::Kind::ConnectionFailure, m_socket->errorString()));
        closeSocket();
    });
    pump();
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Http2Connection::onReadyRead, Qt::QueuedConnection);
}

Http2Connection::~Http2Connection()
{
    failAll(TransportError(TransportError::Kind::ConnectionFailure, QStringLiteral("connection closed")));
    // Streams that ended in a read this connection did not live to finish.
    for (auto &[done, error] : m_ended) {
        if (error)
            done.reject(error);
        else
            done.resolve();
    }
    if (m_socket) {
        // Comes first, so that aborting the socket does not call back into an object being
        // destroyed.
        disconnect(m_socket.get(), nullptr, this, nullptr);
        // Dropped by a waiter resumed inside the socket's readyRead: the
        // socket is still in use up the stack and goes once that returns.
        if (m_delivering) {
            m_socket.release()->deleteLater();
        } else {
            m_socket->abort();
        }
    }
    nghttp2_session_del(m_session);
}

bool Http2Connection::isOpen() const
{
    return !m_closed && !m_goaway && !m_finishing && m_socket &&
           m_socket->state() == QAbstractSocket::ConnectedState;
}

QCoro::Task<void> Http2Connection::send(HttpRequest request, ResponseSink sink)
{
    if (!isOpen())
        throw TransportError(TransportError::Kind::ConnectionFailure, QStringLiteral("connection is closed"));
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw TransportError::cancelled(request.cancelToken->reason());

    auto owned = std::make_unique<Stream>();
    Stream *s = owned.get();
    s->request = std::move(request);
    s->sink = std::move(sink);
    Completion<void> done = s->done;
    const int32_t id = submit(s->request);
    s->id = id;

    if (s->request.cancelToken)
        s->cancelConnection = connect(s->request.cancelToken.get(), &CancelToken::cancelled, this,
                                      [this, s, id](const QString &reason) {
                                          s->fail(TransportError::cancelled(reason));
                                          resetStream(id);
                                      });
    if (!s->request.body.isEmpty())
        armDeadline(s->sendDeadline, s->request.sendTimeoutMs);

    m_streams.emplace(id, std::move(owned));
    updateActive();
    // Alone on the connection: out at once. Among others: together with
    // the requests submitted in the same pass of the event loop.
    if (m_streams.size() == 1)
        pump();
    else
        schedulePump();
    co_await done;
}

int32_t Http2Connection::submit(const HttpRequest &r)
{
    // The pseudo-header fields, written from the address's fully encoded
    // (so ASCII) parts into one buffer: cheaper than writing the whole
    // address out and taking it apart. The authority has no user info and
    // an IPv6 address in brackets; the path begins with "/", also when
    // only a query follows.
    const QString host = r.url.host(QUrl::FullyEncoded);
    const QString pathPart = r.url.path(QUrl::FullyEncoded);
    const QString query = r.url.hasQuery() ? r.url.query(QUrl::FullyEncoded) : QString();
    const QString &schemePart = r.url.scheme();
    const bool bracketed = host.contains(QLatin1Char(':'));
    QVarLengthArray<char, 256> head(schemePart.size() + host.size() + 2 + 6 + 1 + pathPart.size() + 1 + query.size());
    char *to = head.data();
    const auto put = [&to](QStringView text) {
        for (const QChar c : text)
            *to++ = char(c.unicode());
    };
    put(schemePart);
    const qsizetype schemeEnd = to - head.data();
    if (bracketed)
        *to++ = '[';
    put(host);
    if (bracketed)
        *to++ = ']';
    if (r.url.port() > 0) {
        *to++ = ':';
        to = std::to_chars(to, head.data() + head.size(), r.url.port()).ptr;
    }
    const qsizetype authorityEnd = to - head.data();
    if (!pathPart.startsWith(QLatin1Char('/')))
        *to++ = '/';
    put(pathPart);
    if (r.url.hasQuery()) {
        *to++ = '?';
        put(query);
    }
    const QByteArrayView scheme(head.data(), schemeEnd);
    const QByteArrayView authority(head.data() + schemeEnd, authorityEnd - schemeEnd);
    const QByteArrayView path(head.data() + authorityEnd, to - head.data() - authorityEnd);

    QVarLengthArray<nghttp2_nv, 16> nva;
    auto add = [&nva](QByteArrayView name, QByteArrayView value) {
        // nghttp2 copies names and values while submitting.
        nva.push_back({const_cast<uint8_t *>(reinterpret_cast<const uint8_t *>(name.data())),
                       const_cast<uint8_t *>(reinterpret_cast<const uint8_t *>(value.data())), size_t(name.size()),
                       size_t(value.size()), NGHTTP2_NV_FLAG_NONE});
    };
    add(":method", r.method);
    add(":scheme", scheme);
    add(":authority", authority);
    add(":path", path);
    // Header names as HTTP/2 wants them: those with capitals lower-cased
    // into one buffer, sized first.
    qsizetype capitalised = 0;
    for (const auto &h : r.headers)
        capitalised += h.first.isLower() ? 0 : h.first.size();
    QVarLengthArray<char, 256> lowered(capitalised);
    char *next = lowered.data();
    bool haveLength = false;
    for (const auto &h : r.headers) {
        QByteArrayView name = h.first;
        if (!h.first.isLower()) {
            std::transform(name.begin(), name.end(), next, [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
            name = QByteArrayView(next, name.size());
            next += name.size();
        }
        if (name == "host" || name == "connection" || name == "keep-alive" || name == "proxy-connection" ||
            name == "transfer-encoding" || name == "upgrade")
            continue;
        haveLength = haveLength || name == "content-length";
        add(name, h.second);
    }
    char length[24];
    const auto lengthEnd = std::to_chars(std::begin(length), std::end(length), r.body.size()).ptr;
    if (!haveLength && (!r.body.isEmpty() || r.method == "POST" || r.method == "PUT"))
        add("content-length", QByteArrayView(length, lengthEnd - length));

    nghttp2_data_provider provider{};
    provider.read_callback = &Http2Callbacks::readBody;
    const int32_t id = nghttp2_submit_request(m_session, nullptr, nva.data(), nva.size(),
                                              r.body.isEmpty() ? nullptr : &provider, nullptr);
    if (id < 0)
        throw TransportError(TransportError::Kind::ProtocolFailure,
                             QStringLiteral("cannot open a stream: %1").arg(QString::fromLatin1(nghttp2_strerror(id))));
    return id;
}

void Http2Connection::armReceive(Stream &stream)
{
    if (!stream.done.isDone())
        armDeadline(stream.receiveDeadline, stream.request.receiveTimeoutMs);
}

void Http2Connection::armDeadline(qint64 &deadline, int timeoutMs)
{
    // Zero or less means no timeout, and a deadline already set is left as it is.
    if (timeoutMs <= 0)
        return;
    const qint64 now = m_clock.elapsed();
    deadline = now + timeoutMs;
    // One timer serves all streams and is only ever pulled forward here. Armed for 5000, it stays
    // for a new deadline of 8000 and moves for one of 3000. When a deadline has since moved later,
    // the timer fires early, and checkDeadlines() finds nothing due and arms it again.
    if (!m_deadlineTimer.isActive() || deadline < m_deadlineArmedFor) {
        m_deadlineArmedFor = deadline;
        m_deadlineTimer.start(int(deadline - now));
    }
}

void Http2Connection::checkDeadlines()
{
    const qint64 now = m_clock.elapsed();
    // Collected first and handled after the loop, because a reset can erase entries of m_streams
    // while they are being walked.
    std::vector<std::pair<int32_t, TransportError::Kind>> expired;
    qint64 next = 0;
    for (auto &[id, s] : m_streams) {
        if (s->sendDeadline > 0 && s->sendDeadline <= now) {
            s->sendDeadline = 0;
            expired.emplace_back(id, TransportError::Kind::SendTimeout);
        } else if (s->receiveDeadline > 0 && s->receiveDeadline <= now) {
            s->receiveDeadline = 0;
            expired.emplace_back(id, TransportError::Kind::ReceiveTimeout);
        }
        for (const qint64 deadline : {s->sendDeadline, s->receiveDeadline})
            if (deadline > 0 && (next == 0 || deadline < next))
                next = deadline;
    }
    // Armed before the resets below. If one of them ends the connection, failAll() stops the
    // timer, and arming it later would start it again on a closed connection.
    if (next > 0) {
        m_deadlineArmedFor = next;
        m_deadlineTimer.start(int(std::max<qint64>(0, next - now)));
    }
    for (const auto &[id, kind] : expired) {
        auto *s = Http2Callbacks::stream(this, id);
        if (!s)
            continue;   // ended by an earlier reset in this round
        if (kind == TransportError::Kind::SendTimeout)
            s->fail(TransportError(kind, QStringLiteral("sending the request timed out after %1 ms")
                                             .arg(s->request.sendTimeoutMs)));
        else
            s->fail(TransportError(kind, QStringLiteral("receiving the response timed out after %1 ms")
                                             .arg(s->request.receiveTimeoutMs)));
        resetStream(id);
    }
}

void Http2Connection::resetStream(int32_t id)
{
    if (m_closed)
        return;
    nghttp2_submit_rst_stream(m_session, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
    // If a sink cancels during a read, pump() returns at once and the reset leaves with the pump()
    // that follows the read.
    pump();
}

void Http2Connection::onReadyRead()
{
    if (!m_socket || m_closed)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    // While this is set, pump() does nothing and onStreamClose() sets waiters aside, so neither
    // re-enters nghttp2 from its own callbacks.
    m_inReceive = true;
    const auto consumed = nghttp2_session_mem_recv(m_session, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                   size_t(bytes.size()));
    m_inReceive = false;
    if (consumed < 0) {
        failAll(TransportError(TransportError::Kind::ProtocolFailure,
                               QStringLiteral("HTTP/2 error: %1").arg(QString::fromLatin1(nghttp2_strerror(int(consumed))))));
        closeSocket();
    } else {
        pump();
    }
    // Must stay the last step, since a resumed waiter may destroy this object.
    deliverEnded();
}

void Http2Connection::deliverEnded()
{
    if (m_ended.empty())
        return;
    // A waiter runs on from here, inside the socket's readyRead: it may submit
    // requests, end the connection or drop it (see the destructor). Every
    // waiter is resumed even if an earlier one dropped the connection.
    QPointer<Http2Connection> self(this);
    // Moved into a local, which survives if a waiter destroys the connection, and which leaves
    // m_ended free for streams that end meanwhile.
    auto ended = std::exchange(m_ended, {});
    const bool outer = !m_delivering;
    m_delivering = true;
    for (auto &[done, error] : ended) {
        if (error)
            done.rejectNow(error);
        else
            done.resolveNow();
    }
    // Members are touched only if the object still exists. In a nested delivery the outermost call
    // clears the flag, because the socket is in use until that one returns.
    if (self && outer)
        m_delivering = false;
}

void Http2Connection::schedulePump()
{
    // Requests submitted in one pass of the event loop share a single queued pump: four sends
    // behind a running stream lead to one call.
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pumpScheduled = false;
            pump();
        },
        Qt::QueuedConnection);
}

void Http2Connection::pump()
{
    if (m_inReceive || m_closed || !m_socket)
        return;
    const uint8_t *data = nullptr;
    ssize_t n = 0;
    m_out.resize(0);
    // nghttp2 hands out its output in pieces, each valid until the next call, so they are copied
    // together and written at once. Zero means there is nothing more to send.
    while ((n = nghttp2_session_mem_send(m_session, &data)) > 0)
        m_out.append(reinterpret_cast<const char *>(data), n);
    if (n < 0) {
        failAll(TransportError(TransportError::Kind::ProtocolFailure,
                               QStringLiteral("HTTP/2 error: %1").arg(QString::fromLatin1(nghttp2_strerror(int(n))))));
        closeSocket();
        return;
    }
    if (!m_out.isEmpty()) {
        m_socket->write(m_out);
        m_socket->flush();
    }
    // Two ways to the end: finish() was called and the last stream has gone, or nghttp2 has
    // nothing left to read or write. Streams still waiting in the second case are failed before
    // the socket closes.
    if ((m_finishing && m_streams.empty()) ||
        (!nghttp2_session_want_read(m_session) && !nghttp2_session_want_write(m_session))) {
        failAll(TransportError(TransportError::Kind::ConnectionFailure, QStringLiteral("connection ended")));
        closeSocket();
    }
}

void Http2Connection::finish()
{
    if (m_closed || m_finishing)
        return;
    m_finishing = true;
    // Without streams the session is terminated and pump() closes the socket in the same call.
    // Otherwise m_finishing keeps new requests out, and streamEnded() terminates once the last
    // stream has gone.
    if (m_streams.empty()) {
        nghttp2_session_terminate_session(m_session, NGHTTP2_NO_ERROR);
        pump();
    } else {
        nghttp2_submit_shutdown_notice(m_session);
        pump();
    }
}

void Http2Connection::streamEnded(int32_t id)
{
    auto it = m_streams.find(id);
    if (it == m_streams.end())
        return;
    retire(std::move(it->second));
    m_streams.erase(it);
    updateActive();
    if (m_finishing && m_streams.empty() && !m_closed) {
        nghttp2_session_terminate_session(m_session, NGHTTP2_NO_ERROR);
        // During a read onReadyRead() does the pumping afterwards, which also closes the socket.
        if (!m_inReceive)
            pump();
    }
}

void Http2Connection::retire(std::unique_ptr<Stream> stream)
{
    // The cancel handler holds a bare pointer to the stream and has to be cut off before the
    // stream is destroyed at the end of this call.
    if (stream->cancelConnection)
        disconnect(stream->cancelConnection);
}

void Http2Connection::updateActive()
{
    const bool active = !m_streams.empty();
    // Signals the change between idle and busy alone: going from no stream to one emits, going
    // from one to two does not.
    if (active != m_wasActive) {
        m_wasActive = active;
        Q_EMIT activeChanged(active);
    }
}

void Http2Connection::failAll(const TransportError &error)
{
    m_deadlineTimer.stop();
    for (auto &[id, s] : m_streams) {
        if (s->cancelConnection)
            disconnect(s->cancelConnection);
        s->fail(error);
    }
    // Streams are not erased here: their waiters hold the completion, and the
    // objects go with the connection.
}

void Http2Connection::closeSocket()
{
    if (m_closed)
        return;
    // Set first, so a repeated call returns above and closed() is emitted once per connection.
    m_closed = true;
    if (m_socket) {
        // Cut before disconnecting, since the disconnected signal would otherwise come back here
        // through failAll().
        disconnect(m_socket.get(), nullptr, this, nullptr);
        // Data already written, such as the closing frame from pump(), is still sent before the
        // socket closes.
        m_socket->disconnectFromHost();
    }
    for (auto &[id, stream] : m_streams)
        retire(std::move(stream));
    m_streams.clear();
    updateActive();
    // Comes last, when the streams are gone and isOpen() is false, so listeners see the final
    // state.
    Q_EMIT closed();
}
