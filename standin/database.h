#pragma once

#include "pg_connection.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <vector>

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

/** The stand-in's connections to its cluster, shared by the HTTP handlers and the owner's calls.
 *  run() lends `work` a connection of its own for its time: up to `poolSize` works run at once (one
 *  long answer does not hold up the others), further ones wait for a free connection. The pool opens
 *  connections as they are needed; a broken one is re-opened on its next use. */
class Database {
public:
    using Connect = std::function<std::unique_ptr<PgConnection>()>;
    /** `connection` is the first; `connectMore` opens the others (none: a pool of one). */
    explicit Database(std::unique_ptr<PgConnection> connection, Connect connectMore = {}, int poolSize = 1);
    ~Database();

    template <typename Work>
    auto run(Work &&work) -> decltype(work(std::declval<PgConnection &>(), std::declval<const SchemaCache &>()))
    {
        const Lease lease(*this);
        return work(*lease.connection, *lease.schema);
    }

    /** Reads the schema again, e.g. after a test created a table or function. Works under way keep
     *  the schema they started with. */
    void reloadSchema();

private:
    struct Lease {
        explicit Lease(Database &database);
        ~Lease();
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Database &database;
        std::unique_ptr<PgConnection> connection;
        std::shared_ptr<const SchemaCache> schema;
    };

    QMutex m_mutex;
    QWaitCondition m_released;
    std::vector<std::unique_ptr<PgConnection>> m_idle;
    int m_open = 1;
    int m_poolSize;
    Connect m_connectMore;
    std::shared_ptr<const SchemaCache> m_schema;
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
