#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The local clients this process started, on disk ("PID STARTTIME" lines in
// a file of its own under the runtime folder), so that the clean-up of
// leftovers, here or in a later run, and the watchdog end only processes that
// we started, never others of the same name. A pid with its start time names
// one process for good, however pids are reused.
class ClientRecord {
public:
    struct Entry {
        qint64 pid = 0;
        QByteArray start;

        bool operator==(const Entry &) const = default;
    };

    // The record of this process.
    ClientRecord();
    // The record in that file (tests).
    explicit ClientRecord(QString path);

    const QString &path() const { return m_path; }
    void add(qint64 pid);
    void remove(qint64 pid);
    QList<Entry> entries() const;

    // Clients still running that this process, or an earlier one that has
    // ended, started. Records of ended processes are dropped once read;
    // those of live ones (another instance) are left alone.
    static QList<Entry> leftovers(const QString &folder, const QString &own);
    // Whether the process still runs.
    static bool alive(const Entry &entry);
    // Start time of a process (clock ticks after boot); empty when none.
    static QByteArray startTime(qint64 pid);
    // Where the records of this user's processes are.
    static QString folder();

private:
    void save(const QList<Entry> &entries) const;

    QString m_path;
};
