#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <variant>

struct sqlite3;

// Typed per-user key/value store. Reads come from an in-memory copy loaded at
// open; a write changes the copy at once and is persisted on the event loop,
// batched into one SQLite transaction, so a crash at any moment leaves each
// key either old or new.
class PreferencesStore : public QObject {
    Q_OBJECT
public:
    using Value = std::variant<QString, qint64, bool>;

    // Opens the store at path, creating it. A damaged file (not a database,
    // or corrupt) is moved aside with a warning and a fresh store is made. A
    // file that cannot be written now (locked by another program, full disk,
    // read-only folder) is left alone: the store runs on what it could read,
    // keeping changes in memory. Throws std::runtime_error when its folder
    // cannot be made.
    static std::unique_ptr<PreferencesStore> open(const QString &path);
    static QString defaultPath();

    ~PreferencesStore() override;

    std::optional<Value> value(const QString &key) const;
    QStringList keys() const;
    QString path() const { return m_path; }

    // Both complete once the change is on disk; the result says whether it got there.
    QCoro::Task<bool> set(QString key, Value value);
    QCoro::Task<bool> remove(QString key);

    // Writes everything pending now, synchronously (shutdown).
    bool flushNow();

Q_SIGNALS:
    void flushed(quint64 generation, bool ok);

private:
    PreferencesStore(sqlite3 *db, QString path, QHash<QString, Value> values);
    QCoro::Task<bool> enqueue(QString key, std::optional<Value> value);
    void writePending();

    sqlite3 *m_db; // null: nothing can be saved this run
    QString m_path;
    QHash<QString, Value> m_values;
    QHash<QString, std::optional<Value>> m_pending;
    quint64 m_scheduled = 0;  // generation of the next write
    quint64 m_written = 0;    // last generation written
    bool m_flushQueued = false;
};
