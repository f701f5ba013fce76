/*
 * Tells whether a process listens on a TCP port, by matching socket inodes from the kernel's
 * tables with the process's open descriptors.
 */
#include "proxy/ListenerOwner.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <unistd.h>

namespace {

// The kernel's hexadecimal code for the LISTEN state.
constexpr char kListen[] = "0A";

// Inodes of the sockets listening on the port, from one of /proc/net/tcp{,6}.
void listeners(const QString &table, quint16 port, QSet<QByteArray> &inodes)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Starts at 1 to skip the table's header.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != kListen)
            continue;
        const QByteArray &local = fields[1];
        const qsizetype colon = local.lastIndexOf(':');
        bool ok = false;
        // The port is hexadecimal: "0100007F:1F90" means 8080.
        if (colon > 0 && local.mid(colon + 1).toUInt(&ok, 16) == port && ok)
            inodes.insert(fields[9]);
    }
}

} // namespace

std::optional<bool> ListenerOwner::ownedBy(quint16 port, qint64 pid)
{
    QSet<QByteArray> inodes;
    listeners(QStringLiteral("/proc/net/tcp"), port, inodes);
    listeners(QStringLiteral("/proc/net/tcp6"), port, inodes);
    // Nobody listening gives none, unlike false below.
    if (inodes.isEmpty())
        return std::nullopt;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // Socket links point to no real file, and QDir lists such links only with System.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        // readlink() adds no terminator, so the length is needed; a failure gives empty text.
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        // "socket:[INODE]"
        const QByteArray text(target, length > 0 ? length : 0);
        if (text.startsWith("socket:[") && text.endsWith(']') && inodes.contains(text.mid(8).chopped(1)))
            return true;
    }
    return false;
}
