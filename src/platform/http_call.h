#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

class QNetworkAccessManager;

namespace velumo {

/** One HTTP request as the clients build it: pure data, so tests can compare it with what they expect. */
struct HttpCall {
    QByteArray verb = "GET";
    QNetworkRequest request;
    QByteArray body;
};

/** The answer of a request that reached the server (any status). */
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
};

/** `TooLarge`: the answer's body was longer than the request's limit (`HttpLimits::maxAnswerBytes`). */
enum class FailureKind { Network, Timeout, Http, Unauthorized, NotFound, Parse, Invalid, TooLarge };

/** Why an operation failed. `detail` is redacted and safe to log or show. */
struct Failure {
    FailureKind kind = FailureKind::Invalid;
    int httpStatus = 0;
    QString detail;
};

/** A failure that may pass: the service was not reached, or answered that it is overloaded. */
[[nodiscard]] bool isTransient(const Failure &failure);

/** The value of a Result whose success carries nothing. */
struct Done {};

/** A value or a failure (C++20 has no std::expected). */
template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}                   // NOLINT(google-explicit-constructor)
    Result(Failure failure) : m_value(std::move(failure)) {}         // NOLINT(google-explicit-constructor)
    Result() : m_value(Failure{FailureKind::Invalid, 0, QString()}) {}
    [[nodiscard]] bool ok() const { return std::holds_alternative<T>(m_value); }
    [[nodiscard]] const T &value() const & { return std::get<T>(m_value); }
    [[nodiscard]] T &value() & { return std::get<T>(m_value); }
    [[nodiscard]] T &&value() && { return std::get<T>(std::move(m_value)); }
    [[nodiscard]] const Failure &failure() const { return std::get<Failure>(m_value); }

private:
    std::variant<T, Failure> m_value;
};

/** What one request to an outside service may cost at most; each client names its service's limits. */
struct HttpLimits {
    std::chrono::milliseconds timeout;  ///< the longest wait for the connection or for the next bytes of the answer
    std::chrono::milliseconds deadline; ///< the longest the whole exchange may take, however steadily bytes come
    qint64 maxAnswerBytes = 0;          ///< the longest answer body; a longer one fails as soon as it shows
};

/** Sends the request and completes on the caller's thread. Never throws: a request that never
 *  reached the server, or waited longer than the timeout for bytes, or took longer than the deadline,
 *  is a Network or Timeout failure; an answer whose body (or announced Content-Length) is longer than
 *  `maxAnswerBytes` is a TooLarge failure, and no more of it is read; every other answer with a status
 *  (also 4xx and 5xx) is an HttpAnswer — the caller decides what a status means.
 *  Error texts pass through redact(), because Qt puts whole URLs (with keys) into them. With the
 *  environment variable VELUMO_CAPTURE_DIR set, each exchange is also written there, redacted. */
[[nodiscard]] QCoro::Task<Result<HttpAnswer>> send(QNetworkAccessManager &nam, HttpCall call, HttpLimits limits);

/** A short, redacted text for an answer with an error status: the status and at most the first
 *  200 characters of the body. */
[[nodiscard]] QString describeHttpError(const HttpAnswer &answer);

} // namespace velumo
