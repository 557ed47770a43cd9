#pragma once

#include "pg_connection.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <memory>

namespace velumo::standin {

struct TableInfo {
    QString name;
    QStringList columns; ///< in table order
    QStringList primaryKey;
    [[nodiscard]] bool hasColumn(const QString &column) const { return columns.contains(column); }
};

struct FunctionInfo {
    enum class Returns { Scalar, Row, Set, Void };
    QString name;
    QStringList argNames; ///< input arguments in order
    QStringList argTypes; ///< their SQL type names, as PostgreSQL prints them
    int defaultedArgs = 0; ///< the last this-many arguments have defaults
    Returns returns = Returns::Scalar;
};

/** What the REST interface may reach: the tables, views and functions of the schema "public". */
class SchemaCache {
public:
    void load(PgConnection &connection);
    [[nodiscard]] const TableInfo *table(const QString &name) const;
    [[nodiscard]] QList<FunctionInfo> functions(const QString &name) const;
    [[nodiscard]] QStringList tableNames() const;

private:
    QHash<QString, TableInfo> m_tables;
    QHash<QString, QList<FunctionInfo>> m_functions;
};

/** The stand-in's one connection to its cluster, shared by the HTTP handlers and the owner's calls;
 *  run() serialises them. A broken connection is re-opened on the next use. */
class Database {
public:
    explicit Database(std::unique_ptr<PgConnection> connection);

    template <typename Work>
    auto run(Work &&work) -> decltype(work(std::declval<PgConnection &>(), std::declval<const SchemaCache &>()))
    {
        const QMutexLocker lock(&m_mutex);
        if (!m_connection->isHealthy())
            m_connection->reset();
        return work(*m_connection, m_schema);
    }

    /** Reads the schema again, e.g. after a test created a table or function. */
    void reloadSchema();

private:
    QMutex m_mutex;
    std::unique_ptr<PgConnection> m_connection;
    SchemaCache m_schema;
};

/** Runs `work` in one transaction as the given database role with the given JWT claims, so that the
 *  row-level security of the migrations decides; rolls back when it throws. */
template <typename Work>
auto inRequestTransaction(PgConnection &connection, const QByteArray &role, const QByteArray &claims, Work &&work)
    -> decltype(work())
{
    connection.exec(QStringLiteral("BEGIN"));
    try {
        connection.exec(QStringLiteral("SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, "
                                       "true), set_config('statement_timeout', '15s', true)"),
                        {role, claims});
        auto result = work();
        connection.exec(QStringLiteral("COMMIT"));
        return result;
    } catch (...) {
        try {
            connection.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

/** Runs `work` in one transaction as the connection's own (super)user. */
template <typename Work>
auto inTransaction(PgConnection &connection, Work &&work) -> decltype(work())
{
    connection.exec(QStringLiteral("BEGIN"));
    try {
        auto result = work();
        connection.exec(QStringLiteral("COMMIT"));
        return result;
    } catch (...) {
        try {
            connection.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

/** A checked name as a quoted SQL identifier. */
[[nodiscard]] QString quoteIdentifier(const QString &name);

} // namespace velumo::standin
