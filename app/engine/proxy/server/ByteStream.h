#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

// A failure of a socket, carrying the text callers report.
class SocketError : public std::runtime_error {
public:
    explicit SocketError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// A connected byte stream as the proxy moves data between two of them: chunks
// come in through a subscription that can be paused, bytes go out through a
// bounded queue whose owner is told when it has drained.
class ByteStream {
public:
    using DataHandler = std::function<void(const char *data, qsizetype size)>;
    using ErrorHandler = std::function<void(const QString &error)>;
    using DoneHandler = std::function<void()>;

    virtual ~ByteStream() = default;

    // Subscribes to the incoming chunks (delivered inside the read event), the
    // errors and the end of the stream. With cancelOnError the subscription ends
    // at the first error.
    virtual void listen(DataHandler onData, ErrorHandler onError, DoneHandler onDone,
                        bool cancelOnError = false) = 0;
    // Incoming flow control: no read events while paused.
    virtual void pause() = 0;
    virtual void resume() = 0;

    // Queues bytes for sending; what the connection does not take at once waits
    // in the queue. Senders look at bytesToWrite() and wait for onDrained.
    virtual void add(const char *data, qsizetype size) = 0;
    void add(const QByteArray &bytes) { add(bytes.constData(), bytes.size()); }
    virtual qsizetype bytesToWrite() const = 0;
    // Called when the queue has fallen to or below the low mark.
    virtual void setOnDrained(std::function<void()> onDrained) = 0;

    // Ends the sending direction once the queued bytes are out.
    virtual void close() = 0;
    // Closes the connection at once, dropping queued bytes.
    virtual void destroy() = 0;
    virtual bool isClosed() const = 0;
};
