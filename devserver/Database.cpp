/*
 * Runs SQL on one SQLite file through a named Qt connection and throws when a statement fails.
 * Statements pass through execute, and run, one, all and scalar differ in what they take from its
 * result. The constructor opens the file, creates the tables if they are missing and then notes
 * whether the data has been seeded. The object keeps just the connection's name and looks the
 * connection up for each call, so statements between begin and commit join that transaction.
 */
#include "Database.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <stdexcept>

namespace {

// Each entry is one statement; neighbouring literals join into it and the comma ends it. The list
// runs only on a file without a meta table, so a column added here does not reach an existing
// database. An INTEGER PRIMARY KEY is SQLite's row id, which is why run can return the new id.
const char *const kSchema[] = {
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE udids(fingerprint TEXT PRIMARY KEY, udid TEXT UNIQUE NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT UNIQUE NOT NULL, password TEXT NOT NULL DEFAULT '',"
    " email TEXT NOT NULL DEFAULT '', invite_code TEXT UNIQUE NOT NULL, inviter_code TEXT NOT NULL DEFAULT '',"
    " white INTEGER NOT NULL DEFAULT 0, register_udid TEXT NOT NULL DEFAULT '', rewards INTEGER NOT NULL DEFAULT 0,"
    " created_at INTEGER NOT NULL)",
    "CREATE TABLE devices(id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, udid TEXT NOT NULL, name TEXT NOT NULL,"
    " platform INTEGER NOT NULL, updated_at INTEGER NOT NULL, UNIQUE(user_id, udid))",
    "CREATE TABLE tokens(token TEXT PRIMARY KEY, user_id INTEGER NOT NULL, device_id INTEGER NOT NULL,"
    " expires_at INTEGER NOT NULL)",
    "CREATE TABLE user_plans(id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, type INTEGER NOT NULL,"
    " duration INTEGER NOT NULL, data_quota INTEGER NOT NULL, data_used INTEGER NOT NULL DEFAULT 0,"
    " max_devices INTEGER NOT NULL, data_next_reset_at INTEGER, expires_at INTEGER, state INTEGER NOT NULL)",
    "CREATE TABLE plans(id INTEGER PRIMARY KEY, type INTEGER NOT NULL, name TEXT NOT NULL, data_quota INTEGER NOT NULL,"
    " max_devices INTEGER NOT NULL, validity INTEGER NOT NULL, price INTEGER NOT NULL, list_price INTEGER NOT NULL,"
    " label TEXT, recommended INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL)",
    "CREATE TABLE node_groups(id INTEGER PRIMARY KEY, name TEXT NOT NULL, position INTEGER NOT NULL)",
    "CREATE TABLE nodes(id INTEGER PRIMARY KEY, group_id INTEGER NOT NULL, node_id INTEGER NOT NULL,"
    " type INTEGER NOT NULL, name TEXT NOT NULL, region TEXT NOT NULL, features TEXT NOT NULL, icon TEXT,"
    " is_new INTEGER NOT NULL DEFAULT 0, plan_type INTEGER NOT NULL DEFAULT 0, ping INTEGER NOT NULL DEFAULT 1,"
    " method TEXT NOT NULL, password TEXT NOT NULL, duration INTEGER NOT NULL DEFAULT 0,"
    " udp INTEGER NOT NULL DEFAULT 0, allow_ping INTEGER NOT NULL DEFAULT 1, offline INTEGER NOT NULL DEFAULT 0,"
    " load INTEGER NOT NULL DEFAULT 50, position INTEGER NOT NULL)",
    "CREATE TABLE orders(id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, out_trade_no TEXT UNIQUE NOT NULL,"
    " type INTEGER NOT NULL, plan_id INTEGER, plan_type INTEGER, upgrade_type INTEGER, coupon_id INTEGER,"
    " payment_channel TEXT NOT NULL, name TEXT NOT NULL, amount INTEGER NOT NULL, state INTEGER NOT NULL,"
    " created_at INTEGER NOT NULL, paid_at INTEGER)",
    "CREATE TABLE coupons(id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, type INTEGER NOT NULL,"
    " discount TEXT NOT NULL, title TEXT NOT NULL, amount INTEGER NOT NULL DEFAULT 0, state INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL, expires_at INTEGER NOT NULL)",
    "CREATE TABLE redeem_codes(code TEXT PRIMARY KEY, batch TEXT NOT NULL, kind TEXT NOT NULL,"
    " plan_type INTEGER, days INTEGER, coupon_type INTEGER, coupon_discount TEXT, coupon_title TEXT,"
    " coupon_amount INTEGER, message TEXT, expires_at INTEGER, used_by INTEGER, used_at INTEGER)",
    "CREATE TABLE mail_codes(id INTEGER PRIMARY KEY, email TEXT NOT NULL, type INTEGER NOT NULL, code TEXT NOT NULL,"
    " user_id INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, confirmed_at INTEGER,"
    " consumed INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE tickets(id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, type INTEGER NOT NULL,"
    " title TEXT NOT NULL, content TEXT NOT NULL, state INTEGER NOT NULL, created_at INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL)",
    "CREATE TABLE ticket_resps(id INTEGER PRIMARY KEY, ticket_id INTEGER NOT NULL, type INTEGER NOT NULL,"
    " content TEXT NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE TABLE content(kind TEXT PRIMARY KEY, json TEXT NOT NULL)",
};

// Puts the SQL or the step in front of the driver's message, and this text is what the HTTP server
// logs and sends with its -500 answer.
[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, error.text()).toStdString());
}

QSqlQuery execute(const QString &connection, const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(QSqlDatabase::database(connection));
    if (!query.prepare(sql))
        fail(sql, query.lastError());
    // Values go to the question marks by position, so their order must match the SQL. Qt would
    // bind a null QString as NULL, which the NOT NULL text columns refuse.
    for (const QVariant &value : binds) {
        // A null text is still a text; NULL is asked for with an invalid QVariant.
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            query.addBindValue(QStringLiteral(""));
        else
            query.addBindValue(value);
    }
    if (!query.exec())
        fail(sql, query.lastError());
    return query;
}

// Expects the query to stand on a row. Columns are keyed by name, so a join that yields two
// columns of the same name keeps the later one; give them aliases.
QVariantMap rowOf(const QSqlQuery &query)
{
    QVariantMap row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), query.value(i));
    return row;
}

} // namespace

// The UUID gives each object its own connection, since addDatabase replaces an existing one of the
// same name. Qt ties a connection to the thread that made it, so the object has to be used there.
Database::Database(const QString &path)
    : m_connection(QStringLiteral("devserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // SQLite creates a missing file but not the folder it lies in.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open())
        fail(QStringLiteral("cannot open ") + path, db.lastError());
    // With WAL, readers can go on while another connection writes. The timeout makes a locked
    // statement wait up to 5000 ms before it fails. The journal mode has to be set outside a
    // transaction, hence before createSchema.
    run(QStringLiteral("PRAGMA journal_mode=WAL"));
    run(QStringLiteral("PRAGMA busy_timeout=5000"));
    if (all(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='meta'")).isEmpty())
        createSchema();
    // Read once, when the file is opened: storing the 'seeded' row later does not change fresh()
    // on this object. A schema just created holds the 'schema' row alone, so it counts as fresh.
    m_fresh = !one(QStringLiteral("SELECT value FROM meta WHERE key = 'seeded'"));
}

Database::~Database()
{
    // The handle is a temporary on purpose: a local QSqlDatabase would still be alive at
    // removeDatabase, and Qt would warn that the connection is in use.
    QSqlDatabase::database(m_connection).close();
    QSqlDatabase::removeDatabase(m_connection);
}

// SQLite can roll back CREATE TABLE, so a failure halfway leaves no meta table and the next start
// tries the whole list again.
void Database::createSchema()
{
    Transaction tx(*this);
    for (const char *statement : kSchema)
        run(QString::fromLatin1(statement));
    run(QStringLiteral("INSERT INTO meta(key, value) VALUES('schema', '1')"));
    tx.commit();
}

// The result means something after an INSERT; for other statements callers ignore it.
qint64 Database::run(const QString &sql, const QVariantList &binds)
{
    return execute(m_connection, sql, binds).lastInsertId().toLongLong();
}

// Takes the first row and drops the others, so a query that can match several needs an ORDER BY to
// be predictable.
std::optional<QVariantMap> Database::one(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = execute(m_connection, sql, binds);
    if (!query.next())
        return std::nullopt;
    return rowOf(query);
}

// Copies all rows before returning, so a caller may run further statements while it loops over
// them, at the price of holding the full result in memory.
QList<QVariantMap> Database::all(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = execute(m_connection, sql, binds);
    QList<QVariantMap> rows;
    while (query.next())
        rows << rowOf(query);
    return rows;
}

// No row gives an invalid QVariant, and a NULL value is null as well, so isNull does not tell the
// two apart.
QVariant Database::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = execute(m_connection, sql, binds);
    return query.next() ? query.value(0) : QVariant();
}

// SQLite has no nested BEGIN, so a second begin on the open transaction throws. In that case the
// inner Transaction was not fully constructed, and its destructor does not roll the outer one
// back.
void Database::begin()
{
    if (!QSqlDatabase::database(m_connection).transaction())
        fail(QStringLiteral("begin"), QSqlDatabase::database(m_connection).lastError());
}

void Database::commit()
{
    if (!QSqlDatabase::database(m_connection).commit())
        fail(QStringLiteral("commit"), QSqlDatabase::database(m_connection).lastError());
}

// The result is ignored, unlike in begin and commit: this runs in the Transaction destructor,
// often while an exception is on its way, and a second throw there would end the program.
void Database::rollback()
{
    QSqlDatabase::database(m_connection).rollback();
}
