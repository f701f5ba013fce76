#pragma once

#include "proxy/server/ByteStream.h"
#include "proxy/server/StreamSocket.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// A TCP stream to a target host and port that runs through a SOCKS5 proxy.
// After the handshake it behaves like the connection itself: incoming chunks
// reach the one subscriber, outgoing bytes are queued and the sender waits for
// the drained callback, so a slow connection pauses the sender instead of
// growing a buffer.
class SocksSocket : public QObject, public ByteStream {
    Q_OBJECT
public:
    enum class State { starting, auth, requestReady, connected };
    Q_ENUM(State)

    using HandshakeDone = std::function<void(const QString &error)>;

    // Checks that the target can be expressed in a SOCKS5 request; throws
    // SocketError otherwise, before anything is sent.
    SocksSocket(QString host, qint64 port, QObject *parent = nullptr);
    ~SocksSocket() override;

    // Connects to the proxy and runs the handshake; done runs once, with an
    // empty text when connected, else the failure message. After a failure the
    // caller destroys the socket.
    void start(const QHostAddress &proxyAddress, quint16 proxyPort, HandshakeDone done);

    // The same as one awaitable step: a connected socket, or SocketError.
    static QCoro::Task<std::unique_ptr<SocksSocket>> connect(QHostAddress proxyAddress, quint16 proxyPort,
                                                             QString host, qint64 port);

    State state() const { return m_state; }
    QString host() const { return m_host; }
    int port() const { return m_port; }

    void listen(DataHandler onData, ErrorHandler onError, DoneHandler onDone, bool cancelOnError = false) override;
    void pause() override;
    void resume() override;
    // Ends the subscription and shuts down the receiving direction.
    void cancel();
    using ByteStream::add;
    void add(const char *data, qsizetype size) override;
    qsizetype bytesToWrite() const override;
    void setOnDrained(std::function<void()> onDrained) override;
    // Completes when every queued byte has been handed to the connection;
    // fails with SocketError when the connection fails or is destroyed first.
    QCoro::Task<void> flush();
    // Ends the sending direction once the queue is empty.
    void close() override;
    // Completes when the sending direction has ended (closed or destroyed).
    QCoro::Task<void> done();
    void destroy() override;
    bool isClosed() const override;

    // Errors cannot travel through a byte stream.
    [[noreturn]] void addError(const QString &error);
    // Both fail with "Socket has been closed" after close or destroy.
    QHostAddress address() const;
    void setOption(QAbstractSocket::SocketOption option, const QVariant &value);

Q_SIGNALS:
    // For the awaitable forms above.
    void drained();
    void sendEnded();
    void handshakeFinished();

private:
    void onRawData(const char *data, qsizetype size);
    void onRawError(const QString &error);
    void onRawDone();
    void finishHandshake(const QString &error);
    void checkDrained();
    void teardown();

    QString m_host;
    int m_port = 0;
    State m_state = State::starting;
    std::unique_ptr<StreamSocket> m_raw;
    HandshakeDone m_handshakeDone;
    bool m_closed = false; // incoming stream ended
    bool m_subscribed = false;
    bool m_paused = false;
    bool m_closeRequested = false;
    bool m_sendEnded = false;
    bool m_sendFailed = false;
    QByteArray m_early; // bytes added before the handshake finished
    DataHandler m_onData;
    ErrorHandler m_onError;
    DoneHandler m_onDone;
    std::function<void()> m_onDrained;
};
