#pragma once

#include "proxy/server/ByteStream.h"

#include <QByteArray>
#include <QHostAddress>

#include <functional>
#include <memory>
#include <optional>

// How one client connection reaches the upstream SOCKS5 port: the three kinds
// (SocksHandler, HttpHandler, HttpsHandler) differ in how they open the
// upstream and in what they do with the client's bytes.
class ProtocolHandler {
public:
    // Empty text on success, else why the upstream could not be prepared.
    using Ready = std::function<void(const QString &error)>;

    virtual ~ProtocolHandler() = default;

    // Opens the upstream for this client; ready runs once (possibly at once,
    // when the first chunk is unusable).
    virtual void prepare(const QHostAddress &upstreamAddress, quint16 upstreamPort, const QByteArray &firstChunk,
                         Ready ready) = 0;

    // Subscribes to the upstream; the subscription ends at the first error.
    void listen(ByteStream::DataHandler onData, ByteStream::DoneHandler onDone, ByteStream::ErrorHandler onError);

    // Takes bytes from the client; returns what to answer the client with.
    // Throws SocketError when the client's bytes cannot be handled.
    virtual std::optional<QByteArray> dispose(const char *data, qsizetype size) = 0;

    // Ends the upstream's sending direction once its queue is out.
    void close();
    void destroy();

    ByteStream *upstream() const { return m_upstream.get(); }

    // Longest request head collected before giving up on a client.
    static constexpr qsizetype kMaxHeader = 256 * 1024;

protected:
    std::unique_ptr<ByteStream> m_upstream;
};
