/*
 * Wraps libpq so that results free themselves and failures arrive as exceptions. Both exec() and
 * execScript() pass the raw result through checked(), which returns an owning PgResult or throws a
 * PgError built by errorOf(). Errors reported by the server keep their own SQLSTATE, while those
 * without one get a code of the connection class 08.
 */
#include "pg_connection.h"

#include <libpq-fe.h>

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

QString field(const PGresult *result, int code)
{
    const char *value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

PgError errorOf(const PGresult *result, PGconn *conn)
{
    // A lost connection may leave no result, or one without an SQLSTATE; the message then comes
    // from the connection.
    if (result && PQresultStatus(result) == PGRES_FATAL_ERROR && PQresultErrorField(result, PG_DIAG_SQLSTATE)) {
        return PgError(field(result, PG_DIAG_SQLSTATE), field(result, PG_DIAG_MESSAGE_PRIMARY),
                       field(result, PG_DIAG_MESSAGE_DETAIL), field(result, PG_DIAG_MESSAGE_HINT));
    }
    return PgError(u"08006"_s, QString::fromUtf8(PQerrorMessage(conn)).trimmed());
}

PgResult checked(PGresult *raw, PGconn *conn)
{
    // Takes ownership before the check, so the result is freed on a throw too, after errorOf() has
    // copied its texts.
    PgResult result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw errorOf(raw, conn);
    return result;
}

} // namespace

// The base class is initialised first, so it still reads the texts before they are moved into the
// members. what() gives the message, or the SQLSTATE if that is empty.
PgError::PgError(QString sqlState_, QString message_, QString detail_, QString hint_)
    : std::runtime_error((message_.isEmpty() ? sqlState_ : message_).toStdString()), sqlState(std::move(sqlState_)),
      message(std::move(message_)), detail(std::move(detail_)), hint(std::move(hint_))
{
}

PgResult::PgResult(pg_result *result) : m_result(result) {}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

PgResult::PgResult(PgResult &&other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        // The source is left with null, so exactly one object clears the result.
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

int PgResult::rowCount() const
{
    return m_result ? PQntuples(m_result) : 0;
}

int PgResult::columnCount() const
{
    return m_result ? PQnfields(m_result) : 0;
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

QByteArray PgResult::bytes(int row, int column) const
{
    // An SQL NULL comes out as an empty array, just like an empty value; only isNull() tells them
    // apart.
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

QString PgResult::text(int row, int column) const
{
    return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

int PgResult::affectedRows() const
{
    const char *count = m_result ? PQcmdTuples(m_result) : nullptr;
    // Commands that touch no rows, such as CREATE TABLE, report an empty text, which counts as 0;
    // an UPDATE of three rows reports "3".
    return count && *count ? QByteArray(count).toInt() : 0;
}

PgConnection::PgConnection(const QString &socketDirectory, const QString &user, const QString &database)
{
    // These arrays must outlive the connect call, since the list below holds bare pointers into
    // them.
    const QByteArray host = socketDirectory.toUtf8();
    const QByteArray userName = user.toUtf8();
    const QByteArray databaseName = database.toUtf8();
    const char *keys[] = {"host", "user", "dbname", "client_encoding", "application_name", nullptr};
    const char *values[] = {host.constData(), userName.constData(), databaseName.constData(), "UTF8",
                            "velumo-standin", nullptr};
    m_conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message belongs to the connection and must be copied before PQfinish() frees it. The
        // destructor does not run when a constructor throws, so the connection is closed here.
        PgError error(u"08001"_s, QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        PQfinish(m_conn);
        throw error;
    }
    // Notices ("already exists, skipping") are no errors; keep them off the terminal.
    PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
}

PgConnection::~PgConnection()
{
    PQfinish(m_conn);
}

PgResult PgConnection::exec(const QString &sql, const PgParams &params)
{
    const QByteArray statement = sql.toUtf8();
    std::vector<const char *> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    lengths.reserve(params.size());
    for (const PgParam &param : params) {
        // An absent parameter becomes a null pointer, which libpq sends as SQL NULL. The others go
        // in text format, where libpq ignores the length and a value ends at its first zero byte.
        values.push_back(param ? param->constData() : nullptr);
        lengths.push_back(param ? int(param->size()) : 0);
    }
    return checked(PQexecParams(m_conn, statement.constData(), int(params.size()), nullptr, values.data(),
                                lengths.data(), nullptr, 0),
                   m_conn);
}

void PgConnection::execScript(const QString &sql)
{
    const QByteArray script = sql.toUtf8();
    // Unlike exec(), this takes several statements. They run as one transaction unless the script
    // has its own BEGIN or COMMIT, so an error also undoes the statements before it.
    PGresult *result = PQexec(m_conn, script.constData());
    // PQexec keeps only the last result of a script; an error stops the script and is that result.
    checked(result, m_conn);
}

bool PgConnection::isHealthy() const
{
    // This is the last state libpq saw, without asking the server; a dropped connection shows only
    // after a failed use.
    return PQstatus(m_conn) == CONNECTION_OK;
}

void PgConnection::reset()
{
    // Reconnects with the same parameters in a new session, so temporary tables and an open
    // transaction are gone. Failure is not reported here; isHealthy() tells afterwards.
    PQreset(m_conn);
}

} // namespace velumo::standin
