#include "poi_standin.h"

#include <QMutexLocker>

namespace velumo::standin {

using namespace Qt::StringLiterals;

RecordedAnswer recordedAnswer(QString path, QByteArray body, int status, QByteArray contentType)
{
    RecordedAnswer answer;
    answer.path = std::move(path);
    answer.status = status;
    answer.contentType = std::move(contentType);
    answer.body = std::move(body);
    return answer;
}

PoiStandin::PoiStandin(QString name, QStringList acceptedKeys)
    : m_acceptedKeys(std::move(acceptedKeys)), m_server(std::move(name))
{
}

PoiStandin::~PoiStandin()
{
    // m_mutex and m_recorded are declared after m_server and so destroyed before it, while the
    // handlers refer to them; the server is therefore stopped first.
    stop();
}

void PoiStandin::start(const QHostAddress &address, quint16 port)
{
    // Last, so that the stand-in's own routes come first: recorded answers for any other path.
    m_server.route({}, u"/*"_s, [this](const HttpRequest &request) {
        if (auto recorded = recordedAnswerFor(request))
            return *recorded;
        return HttpResponse::json(404, R"({"message":"not found"})"_ba);
    });
    m_server.start(address, port);
}

void PoiStandin::stop()
{
    m_server.stop();
}

QUrl PoiStandin::url() const
{
    return m_server.baseUrl();
}

void PoiStandin::serve(RecordedAnswer answer)
{
    const QMutexLocker lock(&m_mutex);
    m_recorded.append(std::move(answer));
}

void PoiStandin::clearRecordedAnswers()
{
    const QMutexLocker lock(&m_mutex);
    m_recorded.clear();
}

void PoiStandin::route(QByteArray method, QString path, HttpHandler handler)
{
    m_server.route(std::move(method), std::move(path), [this, handler = std::move(handler)](const HttpRequest &request) {
        if (auto recorded = recordedAnswerFor(request))
            return *recorded;
        return handler(request);
    });
}

bool PoiStandin::accepts(const QByteArray &key) const
{
    return m_acceptedKeys.isEmpty() || m_acceptedKeys.contains(QString::fromUtf8(key));
}

std::optional<HttpResponse> PoiStandin::recordedAnswerFor(const HttpRequest &request)
{
    const QMutexLocker lock(&m_mutex);
    // The first fitting answer wins, in the order of serve(), so a general answer served early
    // hides a later, narrower one.
    for (qsizetype i = 0; i < m_recorded.size(); ++i) {
        RecordedAnswer &answer = m_recorded[i];
        if (!answer.method.isEmpty() && answer.method != request.method)
            continue;
        if (!pathMatches(answer.path, request.path))
            continue;
        if (!answer.queryContains.isEmpty() && !request.query.contains(answer.queryContains))
            continue;
        HttpResponse response;
        response.status = answer.status;
        response.body = answer.body;
        if (!answer.contentType.isEmpty())
            response.setHeader("Content-Type", answer.contentType);
        response.note = u"recorded answer"_s;
        // With times 2 the first request leaves 1 and the second removes the entry; 0 never counts
        // down. The removal ends the life of answer, so the response is filled before it.
        if (answer.times > 0 && --answer.times == 0)
            m_recorded.removeAt(i);
        return response;
    }
    return std::nullopt;
}

} // namespace velumo::standin
