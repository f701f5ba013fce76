#include "http/Http1Exchange.h"

#include "http/Completion.h"
#include "http/Http1Parser.h"

#include <QTimer>

namespace {

QByteArray requestHead(const HttpRequest &request, bool absoluteForm)
{
    QByteArray target = absoluteForm ? request.url.toEncoded(QUrl::RemoveFragment)
                                     : request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!absoluteForm && !target.startsWith('/'))
        target.prepend('/');   // no path ("", or only a query) asks for the root
    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\n";
    QByteArray host = request.url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (request.url.port() > 0)
        host += ':' + QByteArray::number(request.url.port());
    head += "Host: " + host + "\r\n";
    bool haveLength = false;
    for (const auto &h : request.headers) {
        const QByteArray name = h.first.toLower();
        if (name == "host" || name == "connection" || name == "transfer-encoding" || name == "keep-alive")
            continue;
        if (name == "content-length")
            haveLength = true;
        head += h.first + ": " + h.second + "\r\n";
    }
    if (!haveLength && (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT"))
        head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

} // namespace

QCoro::Task<void> exchangeHttp1(QSslSocket *socket, HttpRequest request, ResponseSink sink, bool absoluteForm)
{
    Completion<void> done;
    // Receiver of the connections below, so that those from the socket can be dropped in one call.
    QObject context;
    // A reply to HEAD may announce a length yet carries no body, so the parser has to know.
    Http1Parser parser(request.method == "HEAD");
    parser.onHead = [&](int status, const Http1Parser::Headers &headers) {
        if (sink.head)
            sink.head(status, headers);
    };
    parser.onData = [&](const QByteArray &chunk) {
        if (sink.data)
            sink.data(chunk);
    };

    QTimer sendTimer, receiveTimer;
    sendTimer.setSingleShot(true);
    receiveTimer.setSingleShot(true);
    QObject::connect(&sendTimer, &QTimer::timeout, &context, [&] {
        done.fail(TransportError(TransportError::Kind::SendTimeout,
                                 QStringLiteral("sending the request timed out after %1 ms").arg(request.sendTimeoutMs)));
    });
    QObject::connect(&receiveTimer, &QTimer::timeout, &context, [&] {
        done.fail(TransportError(TransportError::Kind::ReceiveTimeout,
                                 QStringLiteral("receiving the response timed out after %1 ms").arg(request.receiveTimeoutMs)));
    });
    auto armReceive = [&] {
        if (request.receiveTimeoutMs > 0)
            receiveTimer.start(request.receiveTimeoutMs);
    };

    auto consume = [&] {
        if (done.isDone())
            return;
        const QByteArray bytes = socket->readAll();
        if (bytes.isEmpty())
            return;
        // Restarted by each batch of bytes, so the limit bounds the silence between reads and not
        // the whole response: at 5000 ms, a body that trickles in every second for a minute does
        // not time out.
        if (request.receiveTimeoutMs > 0)
            receiveTimer.start(request.receiveTimeoutMs);
        const auto state = parser.feed(bytes);
        // fail() and resolve() resume the coroutine from the event loop, so the parser and this
        // lambda still exist when the call returns.
        if (state == Http1Parser::State::Error)
            done.fail(TransportError(TransportError::Kind::ProtocolFailure, QString::fromLatin1(parser.error())));
        else if (state == Http1Parser::State::Done)
            done.resolve();
    };
    QObject::connect(socket, &QIODevice::readyRead, &context, consume);
    auto closed = [&] {
        if (done.isDone())
            return;
        // The last bytes may still sit in the socket's buffer when it closes; they must be parsed
        // before finish() judges whether the response is complete.
        consume();
        if (done.isDone())
            return;
        const auto state = parser.finish();
        if (state == Http1Parser::State::Done)
            done.resolve();
        else
            done.fail(TransportError(TransportError::Kind::ConnectionFailure,
                                     parser.state() == Http1Parser::State::Error && parser.error().startsWith("connection closed")
                                         ? QStringLiteral("connection closed before the response was complete")
                                         : QString::fromLatin1(parser.error())));
    };
    QObject::connect(socket, &QAbstractSocket::disconnected, &context, closed);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &context, [&](QAbstractSocket::SocketError error) {
        // The peer closing is the regular end of a body without a length, so closed() decides. It
        // may run again on the disconnected signal, where its isDone() check makes it harmless.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            closed();
            return;
        }
        done.fail(TransportError(TransportError::Kind::ConnectionFailure, socket->errorString()));
    });
    QObject::connect(socket, &QIODevice::bytesWritten, &context, [&](qint64) {
        // Waiting for the reply starts once the write buffer is empty. Without an active send
        // timer, the receive timer has already been started after the write.
        if (socket->bytesToWrite() == 0 && sendTimer.isActive()) {
            sendTimer.stop();
            armReceive();
        }
    });
    if (request.cancelToken) {
        // A token emits its signal only once, so one that was used earlier has to be checked here,
        // before anything is written.
        if (request.cancelToken->isCancelled())
            throw TransportError::cancelled(request.cancelToken->reason());
        QObject::connect(request.cancelToken.get(), &CancelToken::cancelled, &context,
                         [&](const QString &reason) { done.fail(TransportError::cancelled(reason)); });
    }

    socket->write(requestHead(request, absoluteForm));
    if (!request.body.isEmpty())
        socket->write(request.body);
    // The send limit applies only to a request with a body; otherwise the wait for the reply
    // begins at once.
    if (request.sendTimeoutMs > 0 && !request.body.isEmpty())
        sendTimer.start(request.sendTimeoutMs);
    else
        armReceive();
    // Bytes buffered before the handler was connected do not raise readyRead again by themselves.
    if (socket->bytesAvailable() > 0)
        consume();

    try {
        co_await done;
    } catch (...) {
        // Disconnecting first keeps signals raised by abort() from re-entering the handlers.
        // abort() closes at once and drops unsent data, whereas disconnectFromHost() on success
        // lets pending writes finish.
        QObject::disconnect(socket, nullptr, &context, nullptr);
        socket->abort();
        throw;
    }
    QObject::disconnect(socket, nullptr, &context, nullptr);
    socket->disconnectFromHost();
}
