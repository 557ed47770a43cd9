#pragma once

#include "http_server.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

namespace velumo::standin {

class Database;

/** Who a request runs as, taken from its verified bearer token. */
struct Caller {
    QByteArray role = "anon"; ///< the database role: "anon" or "authenticated"
    QByteArray claims = R"({"role":"anon"})"; ///< the token's claims as JSON, for request.jwt.claims
    QString userId;                           ///< empty for anonymous requests
    QString sessionId;

    [[nodiscard]] QString note() const;
};

/** The REST table interface under "/rest/v1", as far as the application uses it.
 *
 *  Supports select with a column list; the filters eq, neq, like, gte, lte and in (a column may be
 *  filtered more than once); order with asc/desc and nullsfirst/nullslast; the rows of a select
 *  from the "Range" header on, at most the row cap per answer, with a Content-Range that
 *  ends with the count of all rows when "Prefer: count=exact" asks for it (then 206 for a partial
 *  answer); insert of one object or
 *  an array; upsert with on_conflict and "Prefer: resolution=merge-duplicates|ignore-duplicates";
 *  update and delete with filters (never without); and database functions under "/rest/v1/rpc/".
 *  Everything else is refused with an error body, so that an accidental use shows up in tests.
 *
 *  Every table, column and function name is checked against the schema cache and quoted; every
 *  value is a bound parameter. Each request runs in one transaction as the role of its token
 *  ("anon" or "authenticated") with the token's claims, so that row-level security decides.
 *  Errors answer the usual {"code","details","hint","message"} body and status. */
class RestService {
public:
    /** `maxRows`: the most rows one select answers, as the hosted service's "max rows" setting
     *  (0: no cap). */
    RestService(Database &database, QByteArray jwtSecret, int maxRows = kDefaultMaxRows);

    static constexpr int kDefaultMaxRows = 1000;
    void setMaxRows(int maxRows);

    /** Answers a request whose path starts with "/rest/v1/". The API key was checked before. */
    [[nodiscard]] HttpResponse handle(const HttpRequest &request) const;

    /** The caller of a request, or the refusal of its Authorization header. */
    [[nodiscard]] std::optional<Caller> callerOf(const HttpRequest &request, HttpResponse *refusal) const;

private:
    Database &m_database;
    QByteArray m_jwtSecret;
    std::atomic_int m_maxRows;
};

} // namespace velumo::standin
