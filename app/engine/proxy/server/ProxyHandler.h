#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <memory>

class ProtocolHandler;
class StreamSocket;

// One accepted client connection: picks the protocol from the first chunk,
// prepares the upstream while queueing what the client sends meanwhile, then
// moves bytes both ways. A side stops being read while the other side's
// unsent bytes are above kHighMark, so memory stays bounded when one end is
// slow. Deletes itself (later) once destroyed.
class ProxyHandler : public QObject {
    Q_OBJECT
public:
    enum class Status { init, pending, running };
    Q_ENUM(Status)

    ProxyHandler(std::unique_ptr<StreamSocket> client, QHostAddress upstreamAddress, quint16 upstreamPort);
    ~ProxyHandler() override;

    // A client that has not got its upstream within handshakeMs, or a
    // connection where nothing moved either way for idleMs, is closed. Zero:
    // no limit. Set before start.
    void setTimeouts(int handshakeMs, int idleMs);
    void start();
    Status status() const { return m_status; }

    static constexpr qsizetype kHighMark = 128 * 1024;

Q_SIGNALS:
    void finished();

private:
    void onClientData(const char *data, qsizetype size);
    void onClientDone();
    void onClientError(const QString &error);
    void addHandler(std::unique_ptr<ProtocolHandler> handler, QByteArray firstChunk);
    void onPrepared(const QString &error, const QByteArray &firstChunk);
    void forward(const char *data, qsizetype size);
    void onHandlerData(const char *data, qsizetype size);
    void onHandlerDone();
    void onHandlerError(const QString &error);
    void updateClientReading();
    void updateUpstreamReading();
    void destroy();
    void onTimer();

    QHostAddress m_upstreamAddress;
    quint16 m_upstreamPort;
    std::unique_ptr<StreamSocket> m_client;
    std::unique_ptr<ProtocolHandler> m_handler;
    Status m_status = Status::init;
    QByteArray m_pending;
    bool m_clientClosed = false;
    bool m_handlerClosed = false;
    bool m_clientPaused = false;
    bool m_upstreamPaused = false;
    bool m_destroyed = false;
    int m_handshakeMs = 0;
    int m_idleMs = 0;
    QTimer m_timer;
    QElapsedTimer m_lastActivity;
};
