/*
 * An advisory lock on app.lock settles which process is first, and app.socket only carries a later
 * launch's request to come forward. The constructor makes the folder both files live in, so it has
 * to run before claim() opens the lock there. The winner of the lock keeps its descriptor and
 * listens; the loser connects, writes one short message and reports false. Received messages turn
 * into activationRequested once the winner's event loop runs.
 */
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char kActivate[] = "activate\n";

} // namespace

QString SingleInstance::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/tiro");
}

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_socketPath(folder + QStringLiteral("/app.socket"))
    , m_lockPath(folder + QStringLiteral("/app.lock"))
{
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleInstance::claim()
{
    // An instance that died (by any cause) holds no lock any more, whatever files it left.
    m_lockFd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // This is also where a folder that could not be created shows up, since the constructor
    // reports nothing.
    if (m_lockFd < 0) {
        // Better two instances than none.
        qWarning("cannot tell whether the application runs already: %s", qPrintable(m_lockPath));
        return true;
    }
    int locked;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for its holder to end;
    // only a call interrupted by a signal is repeated.
    while ((locked = ::flock(m_lockFd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        ::close(m_lockFd);
        // Without the reset the destructor would close the same number again, which may belong to
        // another file by then.
        m_lockFd = -1;
    } else {
        // A socket left by a dead instance is in the way.
        QLocalServer::removeServer(m_socketPath);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        // A failure here still ends in true: the lock is held, so this process remains the first
        // instance.
        if (!m_server->listen(m_socketPath))
            qWarning("the application cannot be reached by later launches: %s", qPrintable(m_server->errorString()));
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().contains(kActivate))
                        Q_EMIT activationRequested();
                    socket->disconnectFromServer();
                });
            }
        });
        return true;
    }
    // The first instance may still be starting: give it a moment to listen.
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        // Each try starts with a fresh socket. The deadline is checked only between tries, so the
        // last one can run past the three seconds.
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(500)) {
            socket.write(kActivate);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return false;
        }
        QThread::msleep(50);
    }
    qWarning("another instance holds the lock but does not answer");
    return false;
}
