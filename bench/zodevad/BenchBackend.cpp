// A minimal HTTP/1.1 keep-alive backend for the transport benchmark: answers
// every request with a small JSON body once the request body has arrived.
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without an argument this becomes 0, which lets the system choose a free port.
    const quint16 port = quint16(QCoreApplication::arguments().value(1).toUInt());
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, port)) {
        std::fprintf(stderr, "cannot listen on %u\n", port);
        return 1;
    }
    const QByteArray body = "{\"result\":\"ok\"}\n";
    // Built once and sent unchanged for all requests. The handlers refer to it by reference, which
    // holds because main stays in exec() while they run.
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (auto *socket = server.nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // Each connection has its own buffer; the readyRead handler shares ownership, so it
            // lives as long as that connection to the socket does.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QIODevice::readyRead, socket, [socket, buffer, &reply] {
                buffer->append(socket->readAll());
                // One read may bring several requests or part of one: the loop answers all
                // complete ones and leaves the rest for the next readyRead.
                while (true) {
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    qint64 length = 0;
                    const int at = buffer->left(end).toLower().indexOf("content-length:");
                    // 15 is the length of "content-length:". Lowercasing keeps the offsets, so the
                    // position found in the copy also fits the original text. Without the header
                    // the length stays 0.
                    if (at >= 0)
                        length = buffer->mid(at + 15, buffer->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                    // With the blank line at 120 and a length of 42, 166 bytes must be there
                    // before the reply goes out.
                    if (buffer->size() < end + 4 + length)
                        return;
                    buffer->remove(0, end + 4 + int(length));
                    socket->write(reply);
                }
            });
        }
    });
    return app.exec();
}
