#include "backend/backend_client.h"

#include "model/json_depth.h"

#include <QNetworkAccessManager>

#include <algorithm>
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

BackendClient::~BackendClient() = default;

QCoro::Task<Result<HttpAnswer>> BackendClient::send(HttpCall call)
{
    if (!m_config.isConfigured())
        co_return Failure{FailureKind::Invalid, 0, u"no backend is configured"_s};
    co_return co_await velumo::send(*m_network, std::move(call), kTimeout);
}

QCoro::Task<Result<HttpAnswer>> BackendClient::run(RestQuery query)
{
    if (!m_config.isConfigured())
        co_return Failure{FailureKind::Invalid, 0, u"no backend is configured"_s};
    if (query.kind() != RestQuery::Kind::Select && query.kind() != RestQuery::Kind::Delete) {
        if (!query.row().is_object())
            co_return Failure{FailureKind::Invalid, 0, u"the row to write is not an object"_s};
        const QString badNumber = nonFiniteNumberPath(query.row());
        if (!badNumber.isEmpty())
            co_return Failure{FailureKind::Invalid, 0, u"%1: a number is not finite"_s.arg(badNumber)};
    }
    const QString token = co_await bearer();
    auto answer = co_await velumo::send(*m_network, buildRestCall(query, m_config, token), kTimeout);
    if (!answer.ok())
        co_return answer;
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
    if (!arguments.is_null() && !arguments.is_object())
        co_return Failure{FailureKind::Invalid, 0, u"the arguments are not an object"_s};
    const QString badNumber = nonFiniteNumberPath(arguments);
    if (!badNumber.isEmpty())
        co_return Failure{FailureKind::Invalid, 0, u"%1: a number is not finite"_s.arg(badNumber)};
    const QString token = co_await bearer();
    const auto answer =
        co_await velumo::send(*m_network, buildFunctionCall(function, arguments, m_config, token), kTimeout);
    if (!answer.ok())
        co_return answer.failure();
    if (answer.value().status >= 300)
        co_return restFailure(answer.value());
    const QByteArray &body = answer.value().body;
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
    if (rows.empty() || !range || !range->total || qint64(rows.size()) >= *range->total)
        co_return rows;

    // The service stopped at its row cap: read the rest in pages of that size, all at once.
    const qint64 pageSize = qint64(rows.size());
    const qint64 total = *range->total;
    std::vector<QCoro::Task<Result<Rows>>> pages;
    for (qint64 first = pageSize; first < total; first += pageSize) {
        RestQuery page = query;
        page.range(first, std::min(total, first + pageSize) - 1);
        pages.push_back(fetchPage(std::move(page)));
    }
    std::optional<Failure> failure;
    for (QCoro::Task<Result<Rows>> &page : pages) {
        // Every page is awaited, also after a failure, so that none outlives this read.
        Result<Rows> result = co_await std::move(page);
        if (failure)
            continue;
        if (!result.ok()) {
            failure = result.failure();
            continue;
        }
        for (Json &row : result.value())
            rows.push_back(std::move(row));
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
