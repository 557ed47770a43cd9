/*
 * Sends table queries and database-function calls to the hosted backend over one network manager
 * and turns the answers into rows, JSON or a Failure. fetch, fetchPage and execute go through run,
 * which checks the query, asks for the access token, sends the request and maps error statuses.
 * callFunction takes the same steps for its own kind of call, while send passes on an already
 * built call with neither token nor status check. A select longer than the service's row cap is
 * put together by fetch from several pages.
 */
#include "backend/backend_client.h"

#include "model/json_depth.h"

#include <QNetworkAccessManager>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

namespace velumo {

using namespace Qt::StringLiterals;

BackendClient::BackendClient(BackendConfig config, QNetworkAccessManager *network) : m_config(std::move(config))
{
    if (network) {
        m_network = network;
    } else {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        m_network = m_ownNetwork.get();
    }
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the complete type to delete it.
BackendClient::~BackendClient() = default;

QCoro::Task<Result<HttpAnswer>> BackendClient::send(HttpCall call)
{
    if (!m_config.isConfigured())
        co_return Failure{FailureKind::Invalid, 0, u"no backend is configured"_s};
    // Qualified, since the member of the same name hides the free function.
    co_return co_await velumo::send(*m_network, std::move(call), kAuthLimits);
}

QCoro::Task<Result<HttpAnswer>> BackendClient::run(RestQuery query)
{
    if (!m_config.isConfigured())
        co_return Failure{FailureKind::Invalid, 0, u"no backend is configured"_s};
    if (query.kind() != RestQuery::Kind::Select && query.kind() != RestQuery::Kind::Delete) {
        if (!query.row().is_object())
            co_return Failure{FailureKind::Invalid, 0, u"the row to write is not an object"_s};
        // JSON has no form for NaN or infinity, and nlohmann's dump writes them as null, which
        // would pass for a deliberately empty value.
        const QString badNumber = nonFiniteNumberPath(query.row());
        if (!badNumber.isEmpty())
            co_return Failure{FailureKind::Invalid, 0, u"%1: a number is not finite"_s.arg(badNumber)};
    }
    // Asked for only after the checks, so a refused query causes no token refresh.
    const QString token = co_await bearer();
    HttpCall call = buildRestCall(query, m_config, token);
    auto answer = co_await velumo::send(*m_network, std::move(call), kRestLimits);
    if (!answer.ok())
        co_return answer;
    // Redirect statuses count as errors too: 299 is the last one that passes.
    if (answer.value().status >= 300)
        co_return restFailure(answer.value());
    co_return answer;
}

QCoro::Task<QString> BackendClient::bearer()
{
    if (!m_tokens)
        co_return QString();
    co_return co_await m_tokens->accessTokenForRequest();
}

QCoro::Task<Result<Json>> BackendClient::callFunction(QString function, Json arguments)
{
    if (!m_config.isConfigured())
        co_return Failure{FailureKind::Invalid, 0, u"no backend is configured"_s};
    // Null stands for a call without arguments, so it passes although it is not an object.
    if (!arguments.is_null() && !arguments.is_object())
        co_return Failure{FailureKind::Invalid, 0, u"the arguments are not an object"_s};
    const QString badNumber = nonFiniteNumberPath(arguments);
    if (!badNumber.isEmpty())
        co_return Failure{FailureKind::Invalid, 0, u"%1: a number is not finite"_s.arg(badNumber)};
    const QString token = co_await bearer();
    HttpCall call = buildFunctionCall(function, arguments, m_config, token);
    const auto answer = co_await velumo::send(*m_network, std::move(call), kRestLimits);
    if (!answer.ok())
        co_return answer.failure();
    if (answer.value().status >= 300)
        co_return restFailure(answer.value());
    const QByteArray &body = answer.value().body;
    // An empty body is not valid JSON, so a function that answers nothing is told apart before
    // parsing.
    if (body.trimmed().isEmpty())
        co_return Json();
    Json json = parseJsonOrDiscard(body);
    if (json.is_discarded())
        co_return Failure{FailureKind::Parse, 0, u"the answer is not JSON"_s};
    co_return json;
}

QCoro::Task<Result<Rows>> BackendClient::fetch(RestQuery query)
{
    if (query.kind() != RestQuery::Kind::Select)
        co_return Failure{FailureKind::Invalid, 0, u"fetch needs a select"_s};
    // Only this copy asks for the count; the later pages are made from the untouched query.
    RestQuery firstPage = query;
    firstPage.countAll();
    const auto answer = co_await run(std::move(firstPage));
    if (!answer.ok())
        co_return answer.failure();
    auto parsed = parseRows(answer.value().body);
    if (!parsed.ok())
        co_return parsed;
    Rows rows = std::move(parsed).value();
    const std::optional<ContentRange> range = parseContentRange(answer.value().header("Content-Range"));
    // An answer without rows must end the read here: its size would become the page size, and with
    // 0 `next` would never advance. Without a known total, the rows received are taken as all
    // there are.
    if (rows.empty() || !range || !range->total || qint64(rows.size()) >= *range->total)
        co_return rows;

    if (*range->total > kMaxRowsPerRead)
        co_return Failure{
            FailureKind::Parse, 0,
            u"the answer claims %1 rows, more than the %2 one read takes"_s.arg(*range->total).arg(kMaxRowsPerRead)};

    // The service stopped at its row cap: read the rest in pages of that size, a few at a time, each
    // started when an earlier one has come back, and kept in order.
    const qint64 pageSize = qint64(rows.size());
    const qint64 total = *range->total;
    struct Page {
        qint64 asked = 0; ///< how many rows it asked for
        QCoro::Task<Result<Rows>> rows;
    };
    std::deque<Page> pages;
    qint64 next = pageSize;
    // With a total of 2,500 and a first answer of 1,000 rows, the pages are 1000 to 1999 and 2000
    // to 2499, the last asking for 500 rows.
    const auto startPage = [&] {
        const qint64 last = std::min(total, next + pageSize) - 1;
        RestQuery page = query;
        page.range(next, last);
        pages.push_back(Page{last - next + 1, fetchPage(std::move(page))});
        next = last + 1;
    };
    while (next < total && qsizetype(pages.size()) < kPagesInFlight)
        startPage();
    std::optional<Failure> failure;
    bool rowsRanOut = false;
    while (!pages.empty()) {
        // Every page started is awaited, also after a failure, so that none outlives this read.
        const qint64 asked = pages.front().asked;
        // Waits for the oldest page, not for the first to answer, which is what keeps the rows in
        // order.
        Result<Rows> result = co_await std::move(pages.front().rows);
        pages.pop_front();
        // The first failure is the one reported; skipping the rest of the loop body also keeps new
        // pages from starting while the others drain.
        if (failure)
            continue;
        if (!result.ok()) {
            failure = result.failure();
            continue;
        }
        Rows &pageRows = result.value();
        if (qint64(pageRows.size()) > asked) {
            failure =
                Failure{FailureKind::Parse, 0,
                        u"a page holds %1 rows, more than the %2 asked for"_s.arg(qint64(pageRows.size())).arg(asked)};
            continue;
        }
        // An empty page: the rows ended before the count said (some were deleted meanwhile); the pages
        // after it would be empty too.
        rowsRanOut = rowsRanOut || pageRows.empty();
        for (Json &row : pageRows)
            rows.push_back(std::move(row));
        if (!rowsRanOut && next < total)
            startPage();
    }
    if (failure)
        co_return *failure;
    co_return rows;
}

QCoro::Task<Result<Rows>> BackendClient::fetchPage(RestQuery query)
{
    const auto answer = co_await run(std::move(query));
    if (!answer.ok())
        co_return answer.failure();
    co_return parseRows(answer.value().body);
}

QCoro::Task<Result<Done>> BackendClient::execute(RestQuery query)
{
    if (query.kind() == RestQuery::Kind::Select)
        co_return Failure{FailureKind::Invalid, 0, u"execute needs a write"_s};
    const auto answer = co_await run(std::move(query));
    if (!answer.ok())
        co_return answer.failure();
    co_return Done{};
}

} // namespace velumo
