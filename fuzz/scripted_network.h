#pragma once

// A network without sockets, for the targets that drive a client through `send` (platform/http_call.h):
// every request is answered from memory by a function of the target, from the event loop, as a real
// reply finishes. Thousands of requests per second, and nothing a busy machine can delay.

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace velumo::fuzz {

/** What the network answers to one request. */
struct ScriptedAnswer {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

/** One request as the client sent it. */
struct ScriptedRequest {
    QByteArray verb;
    QNetworkRequest request;
    QByteArray body;
};

/** A reply that holds its whole answer and finishes from the event loop after it was made. */
class ScriptedReply final : public QNetworkReply {
public:
    ScriptedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, ScriptedAnswer answer,
                  QObject *parent)
        : QNetworkReply(parent), m_body(std::move(answer.body))
    {
        setOperation(operation);
        setRequest(request);
        setUrl(request.url());
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, answer.status);
        for (const auto &[name, value] : answer.headers)
            setRawHeader(name, value);
        open(QIODevice::ReadOnly);
        QMetaObject::invokeMethod(this, &ScriptedReply::deliver, Qt::QueuedConnection);
    }

    void abort() override
    {
        if (isFinished())
            return;
        m_offset = m_body.size();
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        setFinished(true);
        Q_EMIT errorOccurred(OperationCanceledError);
        Q_EMIT finished();
    }

    [[nodiscard]] qint64 bytesAvailable() const override
    {
        return m_body.size() - m_offset + QIODevice::bytesAvailable();
    }
    [[nodiscard]] bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_offset >= m_body.size())
            return isFinished() ? -1 : 0;
        const qint64 count = std::min(maxSize, qint64(m_body.size()) - m_offset);
        std::memcpy(data, m_body.constData() + m_offset, std::size_t(count));
        m_offset += count;
        return count;
    }

private:
    void deliver()
    {
        if (isFinished())
            return;
        Q_EMIT metaDataChanged();
        if (!m_body.isEmpty())
            Q_EMIT readyRead();
        setFinished(true);
        Q_EMIT finished();
    }

    QByteArray m_body;
    qint64 m_offset = 0;
};

/** A network access manager whose every request `answer` answers. It counts the requests it was
 *  sent and how many were open at once at most. */
class ScriptedNetwork final : public QNetworkAccessManager {
public:
    using Answerer = std::function<ScriptedAnswer(const ScriptedRequest &request)>;

    explicit ScriptedNetwork(Answerer answer) : m_answer(std::move(answer)) {}

    /** Forgets the counts (a target calls it before each input). */
    void resetCounts()
    {
        m_requests = 0;
        m_mostOpen = m_open;
    }
    [[nodiscard]] int requests() const { return m_requests; }
    [[nodiscard]] int open() const { return m_open; }
    [[nodiscard]] int mostOpen() const { return m_mostOpen; }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override
    {
        ScriptedRequest sent;
        sent.verb = verbOf(operation, request);
        sent.request = request;
        if (outgoingData != nullptr)
            sent.body = outgoingData->readAll();
        ++m_requests;
        ++m_open;
        m_mostOpen = std::max(m_mostOpen, m_open);
        auto *reply = new ScriptedReply(operation, request, m_answer(sent), this);
        connect(reply, &QNetworkReply::finished, this, [this] { --m_open; });
        return reply;
    }

private:
    static QByteArray verbOf(Operation operation, const QNetworkRequest &request)
    {
        switch (operation) {
        case HeadOperation:
            return "HEAD";
        case GetOperation:
            return "GET";
        case PutOperation:
            return "PUT";
        case PostOperation:
            return "POST";
        case DeleteOperation:
            return "DELETE";
        case CustomOperation:
        case UnknownOperation:
            break;
        }
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    }

    Answerer m_answer;
    int m_requests = 0;
    int m_open = 0;
    int m_mostOpen = 0;
};

/** Runs the event loop until `task` has finished and gives its value, or raises its error (QCoro's
 *  waitFor would wait for ever on a task that raises). */
template <typename T>
T finish(QCoro::Task<T> task)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        QEventLoop loop;
    } outcome;
    const auto capture = [](QCoro::Task<T> inner, Outcome *out) -> QCoro::Task<> {
        try {
            out->value.emplace(co_await std::move(inner));
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
        out->loop.quit();
    };
    auto running = capture(std::move(task), &outcome);
    if (!outcome.done)
        outcome.loop.exec();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

inline void finish(QCoro::Task<> task)
{
    struct Done {};
    (void)finish([](QCoro::Task<> inner) -> QCoro::Task<Done> {
        co_await std::move(inner);
        co_return Done{};
    }(std::move(task)));
}

/** Runs the event loop until no request of `network` is open and the replies are deleted: what a
 *  target's input started (also without waiting for it) ends before the next input. */
inline void settle(ScriptedNetwork &network)
{
    for (int quiet = 0; quiet < 3;) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quiet = network.open() == 0 ? quiet + 1 : 0;
    }
}

} // namespace velumo::fuzz
