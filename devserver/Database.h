#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The devserver's SQLite file: a thin layer over Qt Sql that throws on SQL
// errors, so a broken statement surfaces as a 500 instead of silent data loss.
class Database {
public:
    // Opens (creating when missing) the file; `fresh` tells whether the
    // database has not been seeded yet.
    explicit Database(const QString &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool fresh() const { return m_fresh; }

    // Runs one statement; returns the last inserted row id.
    qint64 run(const QString &sql, const QVariantList &binds = {});
    std::optional<QVariantMap> one(const QString &sql, const QVariantList &binds = {});
    QList<QVariantMap> all(const QString &sql, const QVariantList &binds = {});
    QVariant scalar(const QString &sql, const QVariantList &binds = {});

    void begin();
    void commit();
    void rollback();

private:
    void createSchema();

    QString m_connection;
    bool m_fresh = false;
};

// Commits at the end of the scope unless an exception left it earlier.
class Transaction {
public:
    explicit Transaction(Database &db) : m_db(db) { m_db.begin(); }
    ~Transaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    void commit()
    {
        m_db.commit();
        m_done = true;
    }

private:
    Database &m_db;
    bool m_done = false;
};
