#pragma once

#include "http/Completion.h"
#include "http/HttpTypes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSslSocket>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <exception>
#include <map>
#include <memory>
#include <vector>

struct nghttp2_session;

// One HTTP/2 client connection over an open TLS socket (nghttp2 does the
// framing). Any number of requests run on it at once, one stream each; it is
// "active" while any stream is open.
class Http2Connection : public QObject {
    Q_OBJECT
public:
    explicit Http2Connection(std::unique_ptr<QSslSocket> socket, QObject *parent = nullptr);
    ~Http2Connection() override;

    // Runs one request on a new stream; completes when its response has ended.
    QCoro::Task<void> send(HttpRequest request, ResponseSink sink);

    // Open: the socket is up and the server has not said GOAWAY.
    bool isOpen() const;
    bool isActive() const { return !m_streams.empty(); }
    // Graceful end: no new streams; the connection closes once the open ones end.
    void finish();

Q_SIGNALS:
    void activeChanged(bool active);
    void closed();

private:
    struct Stream;
    friend struct Http2Callbacks;

    // Hands the request's head to nghttp2 (which copies it) and returns the
    // new stream's id. Not part of send: a coroutine keeps every local in its
    // frame, and the head's buffers would make that frame too large for the
    // allocator's fast path.
    int32_t submit(const HttpRequest &request);
    void onReadyRead();
    // Resumes the waiters of the streams that ended in the frames just read,
    // once nghttp2 is done with them: a pass of the event loop sooner than
    // through the completion's own wake-up.
    void deliverEnded();
    void pump();
    // Sends what nghttp2 has queued on the next pass of the event loop, so
    // requests submitted together go out in one TLS write.
    void schedulePump();
    // Send and receive timeouts: one timer for the connection, set for the
    // earliest deadline of its streams; a deadline moved later costs nothing.
    void armDeadline(qint64 &deadline, int timeoutMs);
    // The receive timeout counts silence: every frame of the stream restarts it.
    void armReceive(Stream &stream);
    void checkDeadlines();
    void resetStream(int32_t id);
    void failAll(const TransportError &error);
    void closeSocket();
    void streamEnded(int32_t id);
    void updateActive();
    void retire(std::unique_ptr<Stream> stream);

    std::unique_ptr<QSslSocket> m_socket;
    nghttp2_session *m_session = nullptr;
    std::map<int32_t, std::unique_ptr<Stream>> m_streams;
    QElapsedTimer m_clock;
    QTimer m_deadlineTimer;
    qint64 m_deadlineArmedFor = 0; // when m_deadlineTimer fires, on m_clock
    QByteArray m_out;              // one write's worth of frames
    // Streams ended while nghttp2 was reading, with their failure (none: done).
    std::vector<std::pair<Completion<void>, std::exception_ptr>> m_ended;
    bool m_pumpScheduled = false;
    bool m_goaway = false;
    bool m_finishing = false;
    bool m_closed = false;
    bool m_inReceive = false;
    bool m_delivering = false;
    bool m_wasActive = false;
};
