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

// Opens and fully reads the file; fails (with a reason) on anything that
// would make the store unreliable.
sqlite3 *tryOpen(const QString &path, QHash<QString, PreferencesStore::Value> &values, QString &error)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    // close_v2: a statement still open in the failing scope would make a plain
    // close refuse, leaking the connection and keeping the file open.
    auto fail = [&] {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return nullptr;
    };
    {
        Statement check(db, "PRAGMA quick_check");
        if (!check || sqlite3_step(check.stmt) != SQLITE_ROW)
            return fail();
        const auto *result = reinterpret_cast<const char *>(sqlite3_column_text(check.stmt, 0));
        if (!result || qstrcmp(result, "ok") != 0) {
            error = QStringLiteral("integrity check failed: %1").arg(QString::fromUtf8(result));
            sqlite3_close_v2(db);
            return nullptr;
        }
    }
    if (!exec(db, "PRAGMA journal_mode=WAL") || !exec(db, "PRAGMA synchronous=NORMAL")
        || !exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)"))
        return fail();

    Statement select(db, "SELECT key, kind, value FROM prefs");
    if (!select)
        return fail();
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
    PrivateFiles::prepareDatabase(path);
    QHash<QString, Value> values;
    QString error;
    sqlite3 *db = tryOpen(path, values, error);
    if (!db) {
        qCWarning(lcApp).noquote() << "preferences store" << path << "cannot be used (" + error + "); starting a fresh one";
        moveAside(path);
        PrivateFiles::prepareDatabase(path);
        values.clear();
        db = tryOpen(path, values, error);
        if (!db)
            throw std::runtime_error(QStringLiteral("cannot open preferences store %1: %2").arg(path, error).toStdString());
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
        qCWarning(lcApp).noquote() << "preferences write failed:" << QString::fromUtf8(sqlite3_errmsg(m_db));
        exec(m_db, "ROLLBACK");
    }
    return ok;
}
