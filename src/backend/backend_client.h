#pragma once

#include "backend/backend_config.h"
#include "backend/rest_answer.h"
#include "backend/rest_query.h"
#include "platform/http_call.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace velumo {

/** Gives the access token that a request to the backend should carry. The authentication client
 *  implements it; the backend client asks it before every request. */
class AccessTokenSource {
public:
    virtual ~AccessTokenSource() = default;
    /** The access token of the current session, refreshed first when it is about to expire; empty
     *  text when no session exists (the request then carries the public key as its bearer). */
    [[nodiscard]] virtual QCoro::Task<QString> accessTokenForRequest() = 0;
};

/** The client of the hosted backend: the REST table interface under "/rest/v1" and the transport
 *  that the authentication client uses for "/auth/v1". Owns the network access manager; lives on
 *  the UI thread. It never logs a failure itself: the operation that called it writes the one
 *  error line. */
class BackendClient {
public:
    /** A table answer: at most the row cap of rows (1,000), which with pictures of 200 × 200 and voice
     *  messages of up to 8 MB (as base64 text) stays far below 64 MiB. */
    static constexpr HttpLimits kRestLimits{std::chrono::seconds(30), std::chrono::minutes(2), 64 * 1024 * 1024};
    /** The authentication service answers sessions and short errors. */
    static constexpr HttpLimits kAuthLimits{std::chrono::seconds(30), std::chrono::minutes(1), 1024 * 1024};

    /** Uses `network` when given (it must outlive the client), else a manager of its own. */
    explicit BackendClient(BackendConfig config, QNetworkAccessManager *network = nullptr);
    ~BackendClient();
    BackendClient(const BackendClient &) = delete;
    BackendClient &operator=(const BackendClient &) = delete;

    [[nodiscard]] const BackendConfig &config() const { return m_config; }
    [[nodiscard]] QNetworkAccessManager &network() { return *m_network; }

    /** Where the access token comes from; null (the default) sends every request with the public key. */
    void setAccessTokenSource(AccessTokenSource *source) { m_tokens = source; }
    [[nodiscard]] AccessTokenSource *accessTokenSource() const { return m_tokens; }

    /** Starts a query on a table. */
    [[nodiscard]] RestQuery from(QString table) const { return RestQuery(std::move(table)); }

    /** The most rows one `fetch` takes: 50 times the 2,000 trip logs of the largest account the
     *  application is built for, and 5 times the 20,000 consumption measurements its chart is made
     *  for. A count above it is no account's data but a false answer, and fetching it would only fill
     *  the memory. */
    static constexpr qint64 kMaxRowsPerRead = 100000;
    /** How many pages of one `fetch` are under way at once. */
    static constexpr qsizetype kPagesInFlight = 4;

    /** Runs a select and gives all its rows (possibly none). The service answers at most its row
     *  cap per request and says so only in the Content-Range of the answer: the first request asks
     *  for the count of all rows, and when the answer holds fewer, the rest is read in pages of the
     *  size the service gave, `kPagesInFlight` at a time (a page starts when an earlier one came
     *  back; an empty page ends the read). Give a select whose order is unique (end it with a unique
     *  column) when it may hold more rows than the cap, so that the pages neither overlap nor leave a
     *  gap. A failing page fails the whole read, and so do a count above `kMaxRowsPerRead` (before any
     *  page is asked for) and a page holding more rows than asked for. */
    [[nodiscard]] QCoro::Task<Result<Rows>> fetch(RestQuery query);
    /** Runs an insert, update, upsert or delete. A row holding a NaN or infinite number is refused
     *  before anything is sent. */
    [[nodiscard]] QCoro::Task<Result<Done>> execute(RestQuery query);

    /** Calls a database function with named arguments and gives its answer as JSON (null when it
     *  answers nothing). A NaN or infinite argument is refused before anything is sent. */
    [[nodiscard]] QCoro::Task<Result<Json>> callFunction(QString function, Json arguments);

    /** Sends a built call with the limits of the authentication service (`kAuthLimits`); the
     *  authentication client sends its calls this way. */
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>> send(HttpCall call);

private:
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>> run(RestQuery query);
    [[nodiscard]] QCoro::Task<Result<Rows>> fetchPage(RestQuery query);
    [[nodiscard]] QCoro::Task<QString> bearer();

    BackendConfig m_config;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    QNetworkAccessManager *m_network = nullptr;
    AccessTokenSource *m_tokens = nullptr;
};

} // namespace velumo
