#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace test {

// A loopback port that was free a moment ago.
quint16 freePort();
// Whether something accepts TCP connections on 127.0.0.1:port.
bool portAccepts(quint16 port);

// An outside program the test talks to (nghttpx, ss-server, ...). Started by
// the constructor; stopped (SIGTERM, then SIGKILL) when destroyed.
class Peer {
public:
    Peer(const QString &program, const QStringList &arguments,
         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    ~Peer();
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    // Waits until the peer accepts connections on the port (false if it died or timed out).
    bool waitForPort(quint16 port, int timeoutMs = 10000);
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Everything it wrote so far (stdout and stderr merged).
    QByteArray output();
    QProcess &process() { return m_process; }
    void stop();

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace test
