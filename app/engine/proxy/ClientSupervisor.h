#pragma once

#include "proxy/ClientRecord.h"
#include "proxy/Counter.h"
#include "proxy/Shell.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <optional>

class Profile;

// The local client process (tr-ss-local) of a connection: starts it with a
// profile's arguments, restarts it after a crash while the restart budget
// lasts, and stops it. The console lines are those of the proxy engine:
// "shell terminated. exitCode: N", "shell restarted.", "shell terminated.
// reason: killed", "start shell failed. reason: ...".
//
// A client never outlives this process (it gets SIGTERM when its parent
// dies), and every client started is in the client record, so that the
// clean-up of leftovers ends only clients that we started.
class ClientSupervisor : public QObject {
    Q_OBJECT
public:
    static constexpr int kRestartBudget = 10;

    // How the wait for a started client to accept SOCKS5 clients ended.
    enum class Readiness {
        ready,    // it listens on the port and answered a SOCKS5 greeting
        taken,    // another program listens on the port; nothing was sent to it
        gone,     // the client ended and was not started again
        timedOut, // it never listened
    };

    explicit ClientSupervisor(QObject *parent = nullptr);
    // Terminates a running client and waits a little for it.
    ~ClientSupervisor() override;

    // The folder that holds the client; none until known.
    const std::optional<QString> &resourcePath() const { return m_resourcePath; }
    void setResourcePath(std::optional<QString> path) { m_resourcePath = std::move(path); }
    // The client's file name, also the name leftovers are looked for under.
    const QString &clientName() const { return m_clientName; }
    void setClientName(QString name) { m_clientName = std::move(name); }

    // Starts the client for the profile with its SOCKS port; false when it did
    // not start (or the resource folder is not known).
    bool start(const Profile &profile, int socksPort);
    // Terminates the client (no restart follows), refills the restart budget
    // and removes leftover clients.
    QCoro::Task<void> stop();
    // Terminates the client now, waiting for it at most two seconds.
    void terminateNow();
    // Ends the clients that this process or an ended earlier run started and
    // that still run (from the client records), and waits for them.
    QCoro::Task<void> killLeftovers();
    // Waits until the started client listens on the port and answers a SOCKS5
    // greeting; a listener that is not the client's own is never greeted.
    QCoro::Task<Readiness> waitUntilListening(int port);

    // The record of the clients this supervisor started.
    const ClientRecord &record() const { return m_record; }

    // The running client's process; null when none is considered running.
    QProcess *process() const { return m_process.data(); }
    bool running() const { return !m_process.isNull(); }
    // Restarts left before the client is given up.
    int restartsLeft() const { return m_restarts.value(); }
    // The status tick: a new budget for the next interval.
    void refillRestarts() { m_restarts.reset(); }

Q_SIGNALS:
    // The client crashed and was not started again (budget spent, or the
    // restart failed).
    void lost();

private:
    QProcess *startProcess(const ShellCommand &command);
    void onFinished(QProcess *process, const ShellCommand &command);

    std::optional<QString> m_resourcePath;
    QString m_clientName = QStringLiteral("tr-ss-local");
    QPointer<QProcess> m_process;
    Counter m_restarts{kRestartBudget};
    ClientRecord m_record;
};
