#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace backoffice {

// A database failure: the statement is reported, never the bound values.
class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The back office's SQLite database: opens it, applies the migrations in order (PRAGMA
// user_version records how far it is), and runs statements with bound parameters only.
class Database
{
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool open(const QString &path, QString *error);
    int schemaVersion() const;

    // Prepares and runs one statement with positional parameters; throws DatabaseError.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {}) const;
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;

    void begin() const;
    void commit() const;
    void rollback() const;

    QSqlDatabase handle() const { return m_db; }

private:
    bool migrate(QString *error);

    QString m_connectionName;
    QSqlDatabase m_db;
};

// Runs a block in one transaction; rolls back when an exception leaves it.
class Transaction
{
public:
    explicit Transaction(const Database &db)
        : m_db(db)
    {
        m_db.begin();
    }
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
    const Database &m_db;
    bool m_done = false;
};

} // namespace backoffice
