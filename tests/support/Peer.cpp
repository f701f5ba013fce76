/*
 * Runs an outside program as a child process for a test and probes loopback ports to see when it
 * is ready.
 */
#include "support/Peer.h"

#include "support/TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace test {

quint16 freePort()
{
    QTcpServer server;
    // Port 0 lets the kernel choose; the port is released again when server goes out of scope.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool portAccepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

Peer::Peer(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, arguments);
    m_process.waitForStarted(5000);
}

Peer::~Peer()
{
    stop();
}

void Peer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool Peer::waitForPort(quint16 port, int timeoutMs)
{
    // Another program may hold the port while the peer fails and exits, so a successful connection
    // counts only if the peer is still running afterwards.
    return waitUntil([&] { return running() && portAccepts(port); }, timeoutMs) && running();
}

QByteArray Peer::output()
{
    // readAll() empties the process buffer, so the text is gathered here for later calls.
    m_output += m_process.readAll();
    return m_output;
}

} // namespace test
