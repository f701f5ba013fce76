#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One application per user: the first launch holds a lock in the runtime
// folder and listens on a local socket beside it; a later launch finds the
// lock taken, asks the first one through the socket to come forward, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The folder of the lock and the socket (the user's runtime folder).
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first instance (it now answers later launches);
    // false when another one runs and has been asked to come forward.
    bool claim();

    static QString defaultFolder();

Q_SIGNALS:
    // A later launch asked this instance to come forward.
    void activationRequested();

private:
    QString m_socketPath;
    QString m_lockPath;
    // Locked for the life of the process; the kernel lets go when it dies.
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};
