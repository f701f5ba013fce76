// An HTTP/2 server that sends a valid preface (an empty SETTINGS frame) and
// then any bytes, while one request is open on our client connection: the
// request ends (answered or failed) and nothing crashes or leaks.
#include "zodevad/Http2Connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <cstdlib>

namespace {

// Sets the flag on success and on any std::exception, since the caller's loop waits for it. Both
// pointers must stay valid until the coroutine ends.
QCoro::Task<void> exchange(Http2Connection *connection, bool *done)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("https://api.test/api/v1/users/info"));
    request.body = "a=1";
    // Shorter than the caller's 5000 ms wait, so a stalled answer can time out before the loop
    // gives up.
    request.receiveTimeoutMs = 2000;
    ResponseSink sink;
    sink.head = [](int, const HttpHeaders &) {};
    sink.data = [](const QByteArray &) {};
    try {
        co_await connection->send(std::move(request), std::move(sink));
    } catch (const std::exception &) {
    }
    *done = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTcpServer server;
    // Port 0 lets the system pick a free port; the static server then serves all later runs.
    if (!server.isListening() && !server.listen(QHostAddress::LocalHost, 0))
        std::abort();

    // Encryption is never started on this socket, so the bytes below travel as plain TCP without a
    // handshake.
    auto socket = std::make_unique<QSslSocket>();
    socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!socket->waitForConnected(2000) || !server.waitForNewConnection(2000))
        std::abort();
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

    bool done = false;
    {
        Http2Connection connection(std::move(socket));
        exchange(&connection, &done);
        // The explicit length 9 is needed because the literal begins with a NUL: length 0, type 4,
        // no flags, stream 0.
        peer->write(QByteArray("\0\0\0\x04\0\0\0\0\0", 9));
        peer->write(reinterpret_cast<const char *>(data), qint64(size));
        peer->flush();
        peer->disconnectFromHost();
        QElapsedTimer clock;
        clock.start();
        // Client and server share this thread, so events must be pumped by hand for either to
        // progress.
        while (!done && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!done)
            std::abort();
    }
    // No event loop is executing here, so deferred deletions are delivered explicitly, after the
    // connection is gone; otherwise they could pile up between runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
