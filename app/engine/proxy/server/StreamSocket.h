#pragma once

#include "proxy/server/ByteStream.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>

class QSocketNotifier;

// A non-blocking TCP connection driven by socket notifiers on the event loop.
// Reads go straight from the kernel to the subscriber (no buffering here), so a
// paused subscriber leaves the bytes in the kernel, where TCP flow control
// slows the peer down. Writes go straight to the kernel too; only what it does
// not take at once is queued. Each direction can end on its own (half-close),
// which plain QTcpSocket does not offer.
//
// Callbacks may destroy() the socket, never delete it: owners release sockets
// with deleteLater() or from outside any callback.
class StreamSocket : public QObject, public ByteStream {
    Q_OBJECT
public:
    // Takes over a connected descriptor (an accepted client).
    explicit StreamSocket(qintptr descriptor, QObject *parent = nullptr);
    ~StreamSocket() override;

    // Starts connecting; onConnected runs once, later, with an empty text on
    // success or the failure.
    static std::unique_ptr<StreamSocket> connectTo(const QHostAddress &address, quint16 port,
                                                   std::function<void(const QString &error)> onConnected);

    void listen(DataHandler onData, ErrorHandler onError, DoneHandler onDone, bool cancelOnError = false) override;
    void pause() override;
    void resume() override;
    using ByteStream::add;
    void add(const char *data, qsizetype size) override;
    qsizetype bytesToWrite() const override { return m_out.size() - m_outOffset; }
    void setOnDrained(std::function<void()> onDrained) override { m_onDrained = std::move(onDrained); }
    void close() override;
    void destroy() override;
    bool isClosed() const override { return m_fd < 0; }

    // Stops delivering incoming data and shuts down the receiving direction.
    void cancel();
    // Whether the peer has ended its sending direction (or the connection ended).
    bool incomingEnded() const { return m_incomingEnded; }

    // Both fail with "Socket has been closed" once destroyed.
    QHostAddress localAddress() const;
    void setOption(QAbstractSocket::SocketOption option, const QVariant &value);

    // Low mark of the outgoing queue: onDrained runs once it falls to this.
    static constexpr qsizetype kLowMark = 64 * 1024;

private:
    StreamSocket();
    void setDescriptor(int fd);
    void onReadable();
    void onWritable();
    // Sends what the socket takes without blocking: the bytes sent, or -1
    // after a failure (already reported).
    qsizetype sendNow(const char *data, qsizetype size);
    void finishConnect();
    void writeFailed(int error);
    void reportError(const QString &error);
    void endIncoming();
    void updateReadNotifier();

    int m_fd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;

    DataHandler m_onData;
    ErrorHandler m_onError;
    DoneHandler m_onDone;
    std::function<void()> m_onDrained;
    std::function<void(const QString &)> m_onConnected;
    bool m_cancelOnError = false;
    bool m_listening = false;
    bool m_paused = false;
    bool m_incomingEnded = false;
    bool m_connecting = false;

    QByteArray m_out;
    qsizetype m_outOffset = 0;
    bool m_closeRequested = false;
    bool m_writeShut = false;
    bool m_writeFailed = false;
    bool m_errorReported = false;
};
