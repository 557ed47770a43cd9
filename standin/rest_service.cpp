/*
 * Answers REST requests on tables and functions by turning them into SQL that runs under the
 * caller's role. handle() settles the caller through callerOf(), opens a transaction with that
 * role and its claims, and passes the parsed request to the function for its method or to
 * callFunction(). Those build their statement from quoted names and from values bound through a
 * Parameters object, whose numbering ties the text to the list given to exec(). A RestError or
 * PgError thrown on the way is caught in handle(), which turns it into a status and a JSON error
 * body.
 */
#include "rest_service.h"

#include "database.h"
#include "jwt.h"
#include "rest_request.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

QByteArray errorBody(const QString &code, const QString &message, const QString &details = {},
                     const QString &hint = {})
{
    const auto textOrNull = [](const QString &text) {
        return text.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text.toStdString());
    };
    const nlohmann::ordered_json body = {
        {"code", code.toStdString()}, {"details", textOrNull(details)}, {"hint", textOrNull(hint)},
        {"message", message.toStdString()}};
    return QByteArray::fromStdString(body.dump());
}

HttpResponse errorResponse(const RestError &error)
{
    return HttpResponse::json(error.status, errorBody(error.code, error.message, error.details, error.hint));
}

/** The status the hosted interface gives a database error. */
int statusForSqlState(const QString &state, bool authenticated)
{
    // Exact codes come before the classes that their first two characters name, because some
    // differ from their class: 53400 gives 500 while the rest of class 53 gives 503, and 25006
    // gives 405 while the rest of class 25 gives 500. A code matched nowhere, such as 22P02, gives
    // 400.
    if (state == u"42501")
        return authenticated ? 403 : 401;
    if (state == u"23503" || state == u"23505")
        return 409;
    if (state == u"42P01" || state == u"42883")
        return 404;
    if (state == u"25006")
        return 405;
    if (state == u"53400")
        return 500;
    const QStringView cls = QStringView(state).left(2);
    if (cls == u"08" || cls == u"53" || cls == u"54" || cls == u"55" || cls == u"57" || cls == u"58")
        return 503;
    if (cls == u"09" || cls == u"25" || cls == u"2D" || cls == u"38" || cls == u"39" || cls == u"3B" ||
        cls == u"40" || cls == u"XX" || state == u"42P17")
        return 500;
    if (cls == u"0L" || cls == u"0P" || cls == u"28")
        return 403;
    return 400;
}

/** Collects bound parameters and gives their placeholders. */
class Parameters {
public:
    // The placeholder is the count after the append, so the first value is $1. The statement that
    // holds it must be run with the values() of the same object.
    QString add(const QString &value)
    {
        m_values.push_back(value.toUtf8());
        return u"$%1"_s.arg(m_values.size());
    }
    QString add(const QByteArray &value)
    {
        m_values.push_back(value);
        return u"$%1"_s.arg(m_values.size());
    }
    [[nodiscard]] const PgParams &values() const { return m_values; }

private:
    PgParams m_values;
};

QString qualifiedTable(const TableInfo &table)
{
    return u"\"public\"."_s + quoteIdentifier(table.name);
}

QString qualifiedColumn(const TableInfo &table, const QString &column)
{
    // The table is named with the column because updateRows() joins a record with the same column
    // names, where a bare name would be ambiguous.
    return qualifiedTable(table) + u'.' + quoteIdentifier(column);
}

/** The text form of an SQL array of the values: each element quoted, quotes and backslashes escaped. */
QByteArray arrayLiteral(const QStringList &values)
{
    QByteArray literal = "{";
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            literal += ',';
        // The values a and b"c give {"a","b\"c"}. Quoting each element keeps commas, braces, empty
        // strings and the word NULL as plain text. Going byte by byte works because in UTF-8 a
        // quote or backslash byte never occurs inside a longer character.
        literal += '"';
        for (const char c : values[i].toUtf8()) {
            if (c == '"' || c == '\\')
                literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    return literal + '}';
}

QString whereClause(const TableInfo &table, const QList<Filter> &filters, Parameters &parameters)
{
    QStringList terms;
    // An "eq" filter on id with the value 5 becomes "public"."t"."id" = $1 for a table t. As SQL
    // compares, a row whose column is NULL passes none of these operators, <> included.
    for (const Filter &filter : filters) {
        QString op;
        switch (filter.op) {
        case Operator::Eq: op = u"="_s; break;
        case Operator::Neq: op = u"<>"_s; break;
        case Operator::Like: op = u"LIKE"_s; break;
        case Operator::Gte: op = u">="_s; break;
        case Operator::Lte: op = u"<="_s; break;
        case Operator::In:
            // One array parameter whose element type the column gives.
            terms.append(u"%1 = ANY(%2)"_s.arg(qualifiedColumn(table, filter.column),
                                               parameters.add(arrayLiteral(filter.values))));
            continue;
        }
        terms.append(u"%1 %2 %3"_s.arg(qualifiedColumn(table, filter.column), op, parameters.add(filter.value)));
    }
    return terms.isEmpty() ? QString() : u" WHERE "_s + terms.join(u" AND "_s);
}

HttpResponse selectRows(PgConnection &connection, const TableInfo &table, const ParsedQuery &query,
                        const Preferences &preferences, int maxRows)
{
    Parameters parameters;
    QString columns;
    if (!query.select || query.select->isEmpty()) {
        columns = qualifiedTable(table) + u".*"_s;
    } else {
        QStringList list;
        for (const QString &column : *query.select)
            list.append(qualifiedColumn(table, column));
        columns = list.join(u", "_s);
    }
    // This text serves both the page query and the total below, with the same parameter list.
    // Limit and offset are therefore written as numbers: as parameters they would be values that
    // the count statement has no place for.
    const QString from = qualifiedTable(table) + whereClause(table, query.filters, parameters);
    QString sql = u"SELECT %1 FROM %2"_s.arg(columns, from);
    if (!query.order.isEmpty()) {
        QStringList terms;
        for (const OrderTerm &term : query.order) {
            QString text = qualifiedColumn(table, term.column) + (term.descending ? u" DESC"_s : u" ASC"_s);
            if (term.nullsFirst)
                text += *term.nullsFirst ? u" NULLS FIRST"_s : u" NULLS LAST"_s;
            terms.append(text);
        }
        sql += u" ORDER BY "_s + terms.join(u", "_s);
    }
    // At most the row cap, however many rows the range asks for, as the hosted service answers.
    std::optional<qint64> limit;
    // Both ends are included: 10-19 is 19 - 10 + 1 = 10 rows, and a cap of 5 brings that to 5.
    // Without an end the cap alone applies, and a cap of 0 or less sets none.
    if (query.lastRow)
        limit = *query.lastRow - query.firstRow + 1;
    if (maxRows > 0)
        limit = std::min<qint64>(limit.value_or(maxRows), maxRows);
    if (limit)
        sql += u" LIMIT %1"_s.arg(*limit);
    if (query.firstRow > 0)
        sql += u" OFFSET %1"_s.arg(query.firstRow);
    // json_agg over no rows gives NULL, hence the coalesce to an empty array. count(*) gives the
    // number of rows on this page from the same statement.
    const PgResult result = connection.exec(
        u"SELECT coalesce(json_agg(pgrst_t), '[]')::text, count(*) FROM (%1) pgrst_t"_s.arg(sql), parameters.values());
    const qint64 count = result.text(0, 1).toLongLong();
    std::optional<qint64> total;
    if (preferences.countExact)
        total = connection.exec(u"SELECT count(*) FROM %1"_s.arg(from), parameters.values()).text(0, 0).toLongLong();
    // An offset equal to the total is still answered: with 7 rows, offset 7 gives an empty page
    // and offset 8 is refused. Without count=exact no total is known, and a start beyond the end
    // gives an empty page.
    if (total && count == 0 && query.firstRow > *total)
        throw RestError{416, u"PGRST103"_s, u"Requested range not satisfiable"_s,
                        u"An offset of %1 was requested, but there are only %2 rows."_s.arg(query.firstRow).arg(*total),
                        {}};
    // 206 when a count shows that the answer holds only part of the rows.
    HttpResponse response = HttpResponse::json(total && count < *total ? 206 : 200, result.bytes(0, 0));
    const QByteArray totalText = total ? QByteArray::number(*total) : QByteArray("*");
    response.setHeader("Content-Range", count == 0 ? "*/" + totalText
                                                   : QByteArray::number(query.firstRow) + '-' +
                                                         QByteArray::number(query.firstRow + count - 1) + '/' +
                                                         totalText);
    return response;
}

HttpResponse insertRows(PgConnection &connection, const TableInfo &table, const ParsedQuery &query,
                        const Preferences &preferences, const nlohmann::json &body)
{
    if (!query.filters.isEmpty() || query.select || !query.order.isEmpty())
        throw unsupported(u"filters, select or order on an insert"_s);
    // A single object is wrapped so that one row and many take the same path; the test below
    // refuses a body that is neither object nor array, such as a number.
    const nlohmann::json rows = body.is_array() ? body : nlohmann::json::array({body});
    if (!body.is_array() && !body.is_object())
        throw RestError{400, u"PGRST102"_s, u"Empty or invalid json"_s, {}, {}};
    HttpResponse created = HttpResponse::empty(201);
    created.setHeader("Content-Range", "*/*");
    if (rows.empty())
        return created;
    const QStringList columns = bodyColumns(table, rows);
    Parameters parameters;
    const QString rowsParam = parameters.add(QByteArray::fromStdString(rows.dump()));
    QString sql;
    // Objects without keys still mean rows: [{},{}] selects two rows of no columns, and each is
    // inserted with the table's defaults.
    if (columns.isEmpty()) {
        sql = u"INSERT INTO %1 SELECT FROM json_array_elements(%2::json)"_s.arg(qualifiedTable(table), rowsParam);
    } else {
        QStringList targets;
        QStringList sources;
        for (const QString &column : columns) {
            targets.append(quoteIdentifier(column));
            sources.append(u"pgrst_body."_s + quoteIdentifier(column));
        }
        // All rows travel as one JSON parameter, and the database converts the values to the
        // table's column types. Only the columns sent are targets, so those left out get their
        // defaults, while a key sent as null stores NULL. The arg() with several arguments fills
        // its places in one pass, so a name that holds %1 is left as it is.
        sql = u"INSERT INTO %1 (%2) SELECT %3 FROM json_populate_recordset(NULL::%1, %4::json) pgrst_body"_s.arg(
            qualifiedTable(table), targets.join(u", "_s), sources.join(u", "_s), rowsParam);
        if (preferences.resolution != Preferences::Resolution::None) {
            // Without on_conflict the primary key decides what a duplicate is. With no resolution
            // preference this block is skipped, on_conflict has no effect, and a duplicate fails
            // with 23505, which becomes 409.
            const QStringList keys = query.onConflict ? *query.onConflict : table.primaryKey;
            if (keys.isEmpty())
                throw RestError{400, u"PGRST100"_s,
                                u"an upsert into %1 needs on_conflict: the table has no primary key"_s.arg(table.name),
                                {}, {}};
            QStringList keyList;
            for (const QString &key : keys)
                keyList.append(quoteIdentifier(key));
            sql += u" ON CONFLICT (%1) "_s.arg(keyList.join(u", "_s));
            if (preferences.resolution == Preferences::Resolution::Ignore) {
                sql += u"DO NOTHING"_s;
            } else {
                // EXCLUDED is the row that was proposed for insertion. Only the columns sent are
                // overwritten; the rest of the stored row stays. Two rows with the same key in one
                // body make PostgreSQL refuse the statement, since DO UPDATE may not change a row
                // twice.
                QStringList assignments;
                for (const QString &column : columns)
                    assignments.append(u"%1 = EXCLUDED.%1"_s.arg(quoteIdentifier(column)));
                sql += u"DO UPDATE SET "_s + assignments.join(u", "_s);
            }
        }
    }
    connection.exec(sql, parameters.values());
    return created;
}

HttpResponse updateRows(PgConnection &connection, const TableInfo &table, const ParsedQuery &query,
                        const nlohmann::json &body)
{
    if (query.select || !query.order.isEmpty() || query.onConflict)
        throw unsupported(u"select, order or on_conflict on an update"_s);
    if (!body.is_object())
        throw RestError{400, u"PGRST102"_s, u"Empty or invalid json"_s, {}, {}};
    // Wrapped in an array to share the checks of an insert; an unknown column is thus reported
    // before a missing filter.
    const QStringList columns = bodyColumns(table, nlohmann::json::array({body}));
    // Without a filter the statement would change every row of the table; deleteRows() has the
    // same guard.
    if (query.filters.isEmpty())
        throw RestError{400, u"21000"_s, u"UPDATE requires a WHERE clause"_s, {}, {}};
    if (columns.isEmpty())
        return HttpResponse::empty(204);
    Parameters parameters;
    const QString bodyParam = parameters.add(QByteArray::fromStdString(body.dump()));
    QStringList assignments;
    for (const QString &column : columns)
        assignments.append(u"%1 = pgrst_body.%1"_s.arg(quoteIdentifier(column)));
    // The record is bound first, so it is $1 and the filters follow from $2. The body {"a":1} with
    // the filter id=eq.5 sets "a" = pgrst_body."a" where the id equals $2. The answer is 204 also
    // when no row matches.
    const QString sql =
        u"UPDATE %1 SET %2 FROM (SELECT * FROM json_populate_record(NULL::%1, %3::json)) pgrst_body"_s.arg(
            qualifiedTable(table), assignments.join(u", "_s), bodyParam) +
        whereClause(table, query.filters, parameters);
    connection.exec(sql, parameters.values());
    return HttpResponse::empty(204);
}

HttpResponse deleteRows(PgConnection &connection, const TableInfo &table, const ParsedQuery &query)
{
    if (query.select || !query.order.isEmpty() || query.onConflict)
        throw unsupported(u"select, order or on_conflict on a delete"_s);
    if (query.filters.isEmpty())
        throw RestError{400, u"21000"_s, u"DELETE requires a WHERE clause"_s, {}, {}};
    Parameters parameters;
    const QString sql = u"DELETE FROM %1"_s.arg(qualifiedTable(table)) + whereClause(table, query.filters, parameters);
    connection.exec(sql, parameters.values());
    return HttpResponse::empty(204);
}

HttpResponse callFunction(PgConnection &connection, const SchemaCache &schema, const QString &name,
                          const HttpRequest &request)
{
    if (!request.query.isEmpty())
        throw unsupported(u"query parameters on a function call"_s);
    // A blank body calls the function without arguments and skips the content type check of
    // parseBody().
    nlohmann::json body = request.body.trimmed().isEmpty() ? nlohmann::json::object() : parseBody(request);
    if (!body.is_object())
        throw RestError{400, u"PGRST102"_s, u"Empty or invalid json"_s, {}, {}};
    QStringList given;
    for (const auto &item : body.items())
        given.append(QString::fromStdString(item.key()));

    // This points into candidates, so that list has to stay alive until the statement is built.
    const FunctionInfo *chosen = nullptr;
    const QList<FunctionInfo> candidates = schema.functions(name);
    for (const FunctionInfo &candidate : candidates) {
        bool fits = true;
        for (const QString &key : given)
            fits = fits && candidate.argNames.contains(key);
        // PostgreSQL allows defaults only on trailing arguments, so the first ones up to this
        // count are required. For (a, b, c) with one default, {a, b} and {a, b, c} fit, while {a}
        // lacks b and {a, b, d} names an unknown argument. The first candidate that fits is taken.
        const qsizetype required = candidate.argNames.size() - candidate.defaultedArgs;
        for (qsizetype i = 0; i < required; ++i)
            fits = fits && given.contains(candidate.argNames[i]);
        if (fits) {
            chosen = &candidate;
            break;
        }
    }
    if (!chosen) {
        QStringList sortedKeys = given;
        sortedKeys.sort();
        throw RestError{404, u"PGRST202"_s,
                        u"Could not find the function public.%1(%2) in the schema cache"_s.arg(name, sortedKeys.join(u", "_s)),
                        u"Searched for the function public.%1 with parameters %2 or with a single unnamed json/jsonb "
                        u"parameter, but no matches were found in the schema cache."_s.arg(name, sortedKeys.join(u", "_s)),
                        {}};
    }

    Parameters parameters;
    QStringList definitions;
    QStringList arguments;
    // An argument that was not given is left out of the call, which lets its default apply. The
    // type comes from the candidate's own list at the same index as the name, not from the
    // request.
    for (qsizetype i = 0; i < chosen->argNames.size(); ++i) {
        const QString &argName = chosen->argNames[i];
        if (!given.contains(argName))
            continue;
        definitions.append(quoteIdentifier(argName) + u' ' + chosen->argTypes[i]);
        arguments.append(u"%1 := pgrst_args.%1"_s.arg(quoteIdentifier(argName)));
    }
    const QString call = u"\"public\".%1(%2)"_s.arg(quoteIdentifier(name), arguments.join(u", "_s));
    // For {"a":1} and an integer a the source is FROM json_to_record($1::json) AS pgrst_args("a"
    // integer), and the call reads "a" := pgrst_args."a". Without arguments no parameter is bound.
    const QString source = definitions.isEmpty()
                               ? QString()
                               : u" FROM json_to_record(%1::json) AS pgrst_args(%2)"_s.arg(
                                     parameters.add(QByteArray::fromStdString(body.dump())), definitions.join(u", "_s));
    // The call stands beside the record whose columns it reads, hence the lateral join; without a
    // record it opens the FROM clause itself.
    const QString lateral = definitions.isEmpty() ? u" FROM "_s : u", LATERAL "_s;
    switch (chosen->returns) {
    case FunctionInfo::Returns::Void:
        connection.exec(u"SELECT %1"_s.arg(call) + source, parameters.values());
        return HttpResponse::empty(204);
    case FunctionInfo::Returns::Set: {
        const PgResult result = connection.exec(
            u"SELECT coalesce(json_agg(pgrst_r), '[]')::text"_s + source + lateral + call + u" pgrst_r"_s,
            parameters.values());
        return HttpResponse::json(200, result.bytes(0, 0));
    }
    case FunctionInfo::Returns::Row: {
        const PgResult result =
            connection.exec(u"SELECT to_json(pgrst_r)::text"_s + source + lateral + call + u" pgrst_r"_s,
                            parameters.values());
        return HttpResponse::json(200, result.rowCount() ? result.bytes(0, 0) : "null");
    }
    case FunctionInfo::Returns::Scalar: {
        const PgResult result = connection.exec(u"SELECT to_json(%1)::text"_s.arg(call) + source, parameters.values());
        // to_json of an SQL NULL is again NULL, not the JSON text null, so that text is put in
        // here.
        return HttpResponse::json(200, result.isNull(0, 0) ? QByteArray("null") : result.bytes(0, 0));
    }
    }
    return HttpResponse::empty(500);
}

} // namespace

QString Caller::note() const
{
    return userId.isEmpty() ? QString::fromUtf8(role) : u"%1 %2"_s.arg(QString::fromUtf8(role), userId);
}

RestService::RestService(Database &database, QByteArray jwtSecret, int maxRows)
    : m_database(database), m_jwtSecret(std::move(jwtSecret)), m_maxRows(maxRows)
{
}

void RestService::setMaxRows(int maxRows)
{
    // Takes effect from the next read, as handle() loads the value for each GET; 0 or less lifts
    // the cap.
    m_maxRows = maxRows;
}

// Fills *refusal exactly when it returns nullopt, so the pointer must be valid. A request without
// the header is not refused but goes on as the default Caller.
std::optional<Caller> RestService::callerOf(const HttpRequest &request, HttpResponse *refusal) const
{
    Caller caller;
    const QByteArray authorization = request.header("authorization");
    if (authorization.isEmpty())
        return caller;
    if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer ")) {
        *refusal = HttpResponse::json(401, errorBody(u"PGRST301"_s, u"No suitable key or wrong key type"_s));
        return std::nullopt;
    }
    const QByteArray token = authorization.mid(7).trimmed();
    const JwtCheck check = verifyJwt(token, m_jwtSecret, QDateTime::currentSecsSinceEpoch());
    if (!check.claims) {
        // Expiry has its own code, so a client can tell it from the other failures, which share
        // one answer.
        if (check.error == JwtError::Expired)
            *refusal = HttpResponse::json(401, errorBody(u"PGRST303"_s, u"JWT expired"_s));
        else
            *refusal = HttpResponse::json(401, errorBody(u"PGRST301"_s, u"JWSError JWSInvalidSignature"_s));
        return std::nullopt;
    }
    const nlohmann::json &claims = *check.claims;
    const std::string role = claims.value("role", std::string());
    if (role == "anon") {
        caller.claims = QByteArray::fromStdString(claims.dump());
        return caller;
    }
    const std::string subject = claims.value("sub", std::string());
    // A validly signed token is still refused when it names a role other than these two, or when a
    // signed-in caller has no subject, which becomes userId.
    if (role != "authenticated" || subject.empty()) {
        *refusal = HttpResponse::json(401, errorBody(u"PGRST301"_s, u"the token's role is not accepted here"_s));
        return std::nullopt;
    }
    caller.role = "authenticated";
    caller.claims = QByteArray::fromStdString(claims.dump());
    caller.userId = QString::fromStdString(subject);
    caller.sessionId = QString::fromStdString(claims.value("session_id", std::string()));
    return caller;
}

HttpResponse RestService::handle(const HttpRequest &request) const
{
    HttpResponse refusal;
    const std::optional<Caller> caller = callerOf(request, &refusal);
    if (!caller)
        return refusal;
    const bool authenticated = caller->role == "authenticated";

    HttpResponse response;
    try {
        for (const QByteArrayView profile : {QByteArrayView("accept-profile"), QByteArrayView("content-profile")}) {
            const QByteArray schema = request.header(profile);
            if (!schema.isEmpty() && schema != "public")
                throw RestError{406, u"PGRST106"_s, u"The schema must be one of the following: public"_s, {}, {}};
        }
        if (request.header("accept").contains("vnd.pgrst.object"))
            throw RestError{406, u"PGRST107"_s, u"the local stand-in does not give single-object answers"_s, {}, {}};
        // The prefix is cut by length and not compared, so requests have to arrive under it:
        // "/rest/v1/rpc/f" gives "rpc/f", from which mid(4) below leaves f.
        const QString name = request.path.mid(QStringView(u"/rest/v1/").size());
        response = m_database.run([&](PgConnection &connection, const SchemaCache &schema) {
            // As the hosted interface, which knows nothing of sessions: a token is taken until it
            // expires, also after its session was signed out or its refresh tokens revoked.
            return inRequestTransaction(connection, caller->role, caller->claims, [&]() {
                if (name.startsWith(u"rpc/")) {
                    if (request.method != "POST")
                        throw RestError{405, u"PGRST101"_s, u"functions are called with POST here"_s, {}, {}};
                    return callFunction(connection, schema, name.mid(4), request);
                }
                const TableInfo *table = schema.table(name);
                if (!table)
                    throw RestError{404, u"PGRST205"_s,
                                    u"Could not find the table 'public.%1' in the schema cache"_s.arg(name), {}, {}};
                // Parsed before the method is looked at, so a bad query gives 400 also where the
                // method would give 405.
                const ParsedQuery query = parseRestQuery(request, *table);
                if (request.method == "GET")
                    return selectRows(connection, *table, query, preferencesOf(request), m_maxRows.load());
                if (request.method == "POST")
                    return insertRows(connection, *table, query, preferencesOf(request), parseBody(request));
                if (request.method == "PATCH")
                    return updateRows(connection, *table, query, parseBody(request));
                if (request.method == "DELETE")
                    return deleteRows(connection, *table, query);
                throw RestError{405, u"PGRST117"_s,
                                u"Unsupported HTTP method: %1"_s.arg(QString::fromUtf8(request.method)), {}, {}};
            });
        });
    } catch (const RestError &error) {
        // Refusals leave inRequestTransaction() as exceptions and become answers only here;
        // returned from the inner function, they would look like success to it.
        response = errorResponse(error);
    } catch (const PgError &error) {
        response = HttpResponse::json(statusForSqlState(error.sqlState, authenticated),
                                      errorBody(error.sqlState, error.message, error.detail, error.hint));
    }
    // Set after the catch blocks, so failed requests carry the caller too; a refusal from
    // callerOf() has returned earlier and does not.
    response.note = caller->note();
    return response;
}

} // namespace velumo::standin
