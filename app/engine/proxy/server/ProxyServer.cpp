#include "proxy/server/ProxyServer.h"

#include "proxy/server/ProxyHandler.h"
#include "proxy/server/StreamSocket.h"
#include "util/Logging.h"

#include <stdexcept>

#include <unistd.h>

// Hands each accepted descriptor over as it is; no QTcpSocket in between.
class ProxyServer::Listener : public QTcpServer {
public:
    explicit Listener(ProxyServer *owner)
        : m_owner(owner)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_owner->accept(descriptor); }

private:
    ProxyServer *m_owner;
};

ProxyServer::ProxyServer(quint16 port, QHostAddress upstreamAddress, quint16 upstreamPort, QHostAddress bindAddress,
                         QObject *parent)
    : QObject(parent)
    , m_bindAddress(std::move(bindAddress))
    , m_port(port)
    , m_upstreamAddress(std::move(upstreamAddress))
    , m_upstreamPort(upstreamPort)
{
}

ProxyServer::~ProxyServer()
{
    stop();
}

QCoro::Task<void> ProxyServer::start()
{
    auto listener = std::make_unique<Listener>(this);
    // Browsers open many connections at once.
    listener->setListenBacklogSize(1024);
    if (!listener->listen(m_bindAddress, m_port))
        throw std::runtime_error(listener->errorString().toStdString());
    connect(listener.get(), &QTcpServer::acceptError, this, [](QAbstractSocket::SocketError error) {
        qCWarning(lcProxy) << "server socket error." << error;
    });
    m_listener = std::move(listener);
    co_return;
}

void ProxyServer::stop()
{
    if (!m_listener)
        return;
    m_listener->close();
    m_listener.reset();
    qCDebug(lcProxy) << "server socket done.";
}

quint16 ProxyServer::port() const
{
    return m_listener && m_listener->isListening() ? m_listener->serverPort() : 0;
}

void ProxyServer::accept(qintptr descriptor)
{
    if (m_clients >= m_limits.maxClients) {
        // Past the cap a client is refused at once rather than left to hang.
        ::close(int(descriptor));
        return;
    }
    // The handler lives on its own: stopping the server leaves it running.
    auto *handler = new ProxyHandler(std::make_unique<StreamSocket>(descriptor), m_upstreamAddress, m_upstreamPort);
    ++m_clients;
    connect(handler, &ProxyHandler::finished, this, [this] { --m_clients; });
    handler->setTimeouts(m_limits.handshakeTimeoutMs, m_limits.idleTimeoutMs);
    handler->start();
}
