#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct pg_conn;
struct pg_result;

namespace velumo::standin {

/** A failure reported by PostgreSQL (or by libpq when the server cannot be reached). */
class PgError : public std::runtime_error {
public:
    PgError(QString sqlState, QString message, QString detail = {}, QString hint = {});
    QString sqlState; ///< five characters; "08006" when the connection broke
    QString message;
    QString detail;
    QString hint;
};

/** A parameter value as text (PostgreSQL converts it to the type it is compared with); nullopt is NULL. */
using PgParam = std::optional<QByteArray>;
using PgParams = std::vector<PgParam>;

/** The rows of one statement, values as text. */
class PgResult {
public:
    explicit PgResult(pg_result *result);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    [[nodiscard]] int rowCount() const;
    [[nodiscard]] int columnCount() const;
    [[nodiscard]] bool isNull(int row, int column) const;
    [[nodiscard]] QByteArray bytes(int row, int column) const;
    [[nodiscard]] QString text(int row, int column) const;
    /** Rows changed by INSERT, UPDATE or DELETE. */
    [[nodiscard]] int affectedRows() const;

private:
    pg_result *m_result;
};

/** One libpq connection. Not thread-safe: use it from one thread at a time. */
class PgConnection {
public:
    /** Connects through the unix socket in `socketDirectory`; throws PgError when it cannot. */
    PgConnection(const QString &socketDirectory, const QString &user, const QString &database);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    /** Runs one statement with bound parameters ($1, $2, ...); throws PgError. */
    PgResult exec(const QString &sql, const PgParams &params = {});
    /** Runs a script of several statements without parameters (one implicit transaction); throws PgError. */
    void execScript(const QString &sql);

    [[nodiscard]] bool isHealthy() const;
    /** Reconnects after the connection broke. */
    void reset();

private:
    pg_conn *m_conn;
};

} // namespace velumo::standin
