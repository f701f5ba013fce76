#include "settings/PreferencesStore.h"

#include "util/Logging.h"
#include "util/PrivateFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <sqlite3.h>

#include <stdexcept>

namespace {

enum class Kind : int { String = 0, Integer = 1, Boolean = 2 };

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    explicit operator bool() const { return stmt != nullptr; }
};

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Why a file could not be used.
struct OpenError {
    QString text;
    // The file itself is damaged (not a passing lock, a full disk or a
    // read-only folder): only then is it moved aside.
    bool corrupt = false;
};

bool corruption(sqlite3 *db)
{
    const int code = sqlite3_errcode(db) & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Opens and fully reads the file; fails (with a reason) on anything that
// would make the store unreliable. Read-only: only the values are read.
sqlite3 *tryOpen(const QString &path, QHash<QString, PreferencesStore::Value> &values, OpenError &error, bool readOnly = false)
{
    sqlite3 *db = nullptr;
    // Read-only, the file is taken as it is (no locks, no journal files): it
    // may be locked by another program or lie on a disk where nothing can be
    // created; after a clean close it holds every value.
    const QByteArray file = readOnly ? "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1" : QFile::encodeName(path);
    const int flags = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
        error = {db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"), db && corruption(db)};
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    // close_v2: a statement still open in the failing scope would make a plain
    // close refuse, leaking the connection and keeping the file open.
    auto fail = [&] {
        error = {QString::fromUtf8(sqlite3_errmsg(db)), corruption(db)};
        sqlite3_close_v2(db);
        return nullptr;
    };
    {
        Statement check(db, "PRAGMA quick_check");
        if (!check || sqlite3_step(check.stmt) != SQLITE_ROW)
            return fail();
        const auto *result = reinterpret_cast<const char *>(sqlite3_column_text(check.stmt, 0));
        if (!result || qstrcmp(result, "ok") != 0) {
            error = {QStringLiteral("integrity check failed: %1").arg(QString::fromUtf8(result)), true};
            sqlite3_close_v2(db);
            return nullptr;
        }
    }
    if (!readOnly
        && (!exec(db, "PRAGMA journal_mode=WAL") || !exec(db, "PRAGMA synchronous=NORMAL")
            || !exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)")))
        return fail();

    Statement select(db, "SELECT key, kind, value FROM prefs");
    if (!select) {
        // A read-only look at a file that never got its table holds nothing.
        if (readOnly && sqlite3_errcode(db) == SQLITE_ERROR)
            return db;
        return fail();
    }
    int rc;
    while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
        const QString key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select.stmt, 0)));
        switch (Kind(sqlite3_column_int(select.stmt, 1))) {
        case Kind::String:
            values.insert(key, QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select.stmt, 2)),
                                                 sqlite3_column_bytes(select.stmt, 2)));
            break;
        case Kind::Integer:
            values.insert(key, qint64(sqlite3_column_int64(select.stmt, 2)));
            break;
        case Kind::Boolean:
            values.insert(key, sqlite3_column_int(select.stmt, 2) != 0);
            break;
        }
    }
    if (rc != SQLITE_DONE)
        return fail();
    return db;
}

void moveAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = path + suffix;
        if (!QFileInfo::exists(from))
            continue;
        const QString to = path + QStringLiteral(".broken-") + stamp + suffix;
        if (!QFile::rename(from, to))
            QFile::remove(from);
    }
}

} // namespace

QString PreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tiro/preferences.db");
}

std::unique_ptr<PreferencesStore> PreferencesStore::open(const QString &path)
{
    // Without its folder the store has no place at all (an installation
    // fault, not a passing one): that ends the start-up.
    if (!PrivateFiles::makeFolder(QFileInfo(path).absolutePath()))
        throw std::runtime_error(QStringLiteral("cannot create the folder of the preferences store %1").arg(path).toStdString());
    PrivateFiles::prepareDatabase(path);
    QHash<QString, Value> values;
    OpenError error;
    sqlite3 *db = tryOpen(path, values, error);
    if (!db && error.corrupt) {
        qCWarning(lcApp).noquote() << "preferences store" << path << "is damaged (" + error.text + "); starting a fresh one";
        moveAside(path);
        PrivateFiles::prepareDatabase(path);
        values.clear();
        db = tryOpen(path, values, error);
    }
    if (!db) {
        // Locked by another program, a full disk, a read-only folder: the
        // file is left as it is. What can be read is used, and changes are
        // kept in memory for this run.
        values.clear();
        OpenError readError;
        if (sqlite3 *reader = QFileInfo::exists(path) ? tryOpen(path, values, readError, true) : nullptr)
            sqlite3_close(reader);
        else
            values.clear();
        qCWarning(lcApp).noquote() << "preferences store" << path << "cannot be written (" + error.text
                + "); running on the" << values.size() << "values read, changes are not saved";
    }
    return std::unique_ptr<PreferencesStore>(new PreferencesStore(db, path, std::move(values)));
}

PreferencesStore::PreferencesStore(sqlite3 *db, QString path, QHash<QString, Value> values)
    : m_db(db)
    , m_path(std::move(path))
    , m_values(std::move(values))
{
    // Nothing written is lost on an orderly quit, even if the loop never runs again.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &PreferencesStore::flushNow);
}

PreferencesStore::~PreferencesStore()
{
    flushNow();
    sqlite3_close(m_db);
}

std::optional<PreferencesStore::Value> PreferencesStore::value(const QString &key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

QStringList PreferencesStore::keys() const
{
    return m_values.keys();
}

QCoro::Task<bool> PreferencesStore::set(QString key, Value value)
{
    return enqueue(std::move(key), std::move(value));
}

QCoro::Task<bool> PreferencesStore::remove(QString key)
{
    return enqueue(std::move(key), std::nullopt);
}

QCoro::Task<bool> PreferencesStore::enqueue(QString key, std::optional<Value> value)
{
    if (value)
        m_values.insert(key, *value);
    else
        m_values.remove(key);
    m_pending.insert(key, std::move(value));

    if (!m_flushQueued) {
        m_flushQueued = true;
        ++m_scheduled;
        QTimer::singleShot(0, this, &PreferencesStore::writePending);
    }
    const quint64 mine = m_scheduled;
    QPointer<PreferencesStore> self(this);
    while (self && m_written < mine) {
        const auto [generation, ok] = co_await qCoro(this, &PreferencesStore::flushed);
        if (generation >= mine)
            co_return ok;
    }
    co_return bool(self);
}

void PreferencesStore::writePending()
{
    if (!m_flushQueued)
        return;
    m_flushQueued = false;
    const quint64 generation = m_scheduled;
    const bool ok = flushNow();
    m_written = generation;
    Q_EMIT flushed(generation, ok);
}

bool PreferencesStore::flushNow()
{
    if (m_pending.isEmpty())
        return true;
    if (!m_db)
        return false;
    const auto pending = std::exchange(m_pending, {});
    bool ok = exec(m_db, "BEGIN IMMEDIATE");
    if (ok) {
        Statement upsert(m_db, "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                               "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
        Statement erase(m_db, "DELETE FROM prefs WHERE key = ?1");
        ok = upsert && erase;
        for (auto it = pending.cbegin(); ok && it != pending.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            sqlite3_stmt *stmt = it.value() ? upsert.stmt : erase.stmt;
            sqlite3_reset(stmt);
            sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            if (it.value()) {
                const Value &v = *it.value();
                if (const auto *s = std::get_if<QString>(&v)) {
                    const QByteArray text = s->toUtf8();
                    sqlite3_bind_int(stmt, 2, int(Kind::String));
                    sqlite3_bind_text(stmt, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                } else if (const auto *i = std::get_if<qint64>(&v)) {
                    sqlite3_bind_int(stmt, 2, int(Kind::Integer));
                    sqlite3_bind_int64(stmt, 3, *i);
                } else {
                    sqlite3_bind_int(stmt, 2, int(Kind::Boolean));
                    sqlite3_bind_int(stmt, 3, std::get<bool>(v) ? 1 : 0);
                }
            }
            ok = sqlite3_step(stmt) == SQLITE_DONE;
        }
    }
    if (ok)
        ok = exec(m_db, "COMMIT");
    if (!ok) {
        // A full or read-only disk: the values stay in memory, and on the
        // list for the next write, which may find room again.
        qCWarning(lcApp).noquote() << "preferences could not be saved (" + QString::fromUtf8(sqlite3_errmsg(m_db))
                + "); the application goes on with them in memory";
        exec(m_db, "ROLLBACK");
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            if (!m_pending.contains(it.key()))
                m_pending.insert(it.key(), it.value());
        }
    }
    return ok;
}
