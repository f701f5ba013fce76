/*
 * Keeps a text file per process that lists the clients it started, one pid and start time to a
 * line. Adding and removing read the whole file, change the list and write it back. The file name
 * carries the owner's own pid and start time, so leftovers can tell from the name whether that
 * owner still runs.
 */
#include "proxy/ClientRecord.h"

#include "util/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace {

QList<ClientRecord::Entry> read(const QString &path)
{
    QList<ClientRecord::Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        const qint64 pid = fields.value(0).toLongLong(&ok);
        // Pids below 2 are refused: kill() takes 0 and negative numbers as groups of processes,
        // and 1 is init.
        if (ok && pid > 1 && fields.size() == 2)
            entries.append({pid, fields[1]});
    }
    return entries;
}

// "<pid>-<start>" of the owner.
ClientRecord::Entry ownerOf(const QString &fileName)
{
    const QStringList parts = fileName.split(QLatin1Char('-'));
    bool ok = false;
    const qint64 pid = parts.value(0).toLongLong(&ok);
    if (!ok || parts.size() != 2)
        return {};
    return {pid, parts[1].toLatin1()};
}

} // namespace

QString ClientRecord::folder()
{
    return Paths::runtimeDir() + QStringLiteral("/clients");
}

ClientRecord::ClientRecord()
{
    const qint64 self = ::getpid();
    m_path = folder() + QStringLiteral("/%1-%2").arg(self).arg(QString::fromLatin1(startTime(self)));
}

ClientRecord::ClientRecord(QString path)
    : m_path(std::move(path))
{
}

QByteArray ClientRecord::startTime(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    // The name (field 2) may hold spaces and parentheses: count from its end.
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0)
        return {};
    // Skips the parenthesis and the space after it: "7 (a b) S 1" leaves "S 1", where index 0 is
    // field 3, so field 22 is at index 19.
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    // Fields from the third on; the start time is the 22nd.
    return fields.value(22 - 3);
}

bool ClientRecord::alive(const Entry &entry)
{
    // Without the first test, an entry with no start time would equal the empty answer for a
    // process that is gone and count as alive.
    return !entry.start.isEmpty() && startTime(entry.pid) == entry.start;
}

QList<ClientRecord::Entry> ClientRecord::entries() const
{
    return read(m_path);
}

void ClientRecord::add(qint64 pid)
{
    QList<Entry> all = entries();
    // If the process has already ended, its start time is empty; the line then has one field and
    // the next read skips it.
    all.append({pid, startTime(pid)});
    save(all);
}

void ClientRecord::remove(qint64 pid)
{
    QList<Entry> all = entries();
    all.removeIf([pid](const Entry &entry) { return entry.pid == pid; });
    save(all);
}

void ClientRecord::save(const QList<Entry> &entries) const
{
    if (entries.isEmpty()) {
        QFile::remove(m_path);
        return;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // The content goes to a temporary file that commit renames into place, so another process does
    // not read a half-written record.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const Entry &entry : entries)
        file.write(QByteArray::number(entry.pid) + ' ' + entry.start + '\n');
    file.commit();
}

QList<ClientRecord::Entry> ClientRecord::leftovers(const QString &folder, const QString &own)
{
    QList<Entry> result;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo &info : files) {
        const bool mine = info.absoluteFilePath() == QFileInfo(own).absoluteFilePath();
        // The owner still runs and looks after its clients itself.
        if (!mine && alive(ownerOf(info.fileName())))
            continue;
        for (const Entry &entry : read(info.absoluteFilePath())) {
            if (alive(entry))
                result.append(entry);
        }
        if (!mine)
            QFile::remove(info.absoluteFilePath());
    }
    return result;
}
