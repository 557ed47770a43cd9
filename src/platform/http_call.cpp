/*
 * Sends one HTTP request through Qt and turns its outcome into either an answer or a Failure.
 * While the reply is pending, signal handlers watch its size and a timer watches its total
 * duration; whichever limit is hit first notes the reason and aborts the reply, which resumes the
 * waiting coroutine. An HTTP error status is still an answer, and describeHttpError makes a short
 * text of it. Each outcome is logged and, when a capture folder is set in the environment, written
 * to a file of its own.
 */
#include "platform/http_call.h"

#include "platform/log.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <atomic>
#include <memory>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// The coroutine can be resumed from within a signal of the reply, so the reply must not be deleted
// on the spot but once control is back in the event loop.
struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

// Writes the request and its outcome as text; a null `answer` means failure, and `error` is
// written instead. Bodies are decoded as UTF-8, so binary content is not kept byte for byte. A
// file that cannot be opened is skipped silently, leaving the call itself unaffected.
void capture(const HttpCall &call, const HttpAnswer *answer, const QString &error)
{
    // Read once per run; changing the variable later has no effect.
    static const QString dir = qEnvironmentVariable("VELUMO_CAPTURE_DIR");
    if (dir.isEmpty())
        return;
    static std::atomic_int counter{0};
    QDir().mkpath(dir);
    // The counter keeps names apart when several calls end in the same millisecond.
    QFile file(u"%1/%2-%3.txt"_s.arg(dir).arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter));
    if (!file.open(QIODevice::WriteOnly))
        return;
    QString text = QString::fromLatin1(call.verb) + u' ' + call.request.url().toString() + u'\n';
    for (const auto &name : call.request.rawHeaderList())
        text += QString::fromLatin1(name) + u": "_s + QString::fromUtf8(call.request.rawHeader(name)) + u'\n';
    text += u'\n' + QString::fromUtf8(call.body) + u"\n\n"_s;
    if (answer) {
        text += u"HTTP %1\n"_s.arg(answer->status);
        text += QString::fromUtf8(answer->body);
    } else {
        text += u"FAILED "_s + error;
    }
    file.write(redact(text).toUtf8());
}

} // namespace

QByteArray HttpAnswer::header(const QByteArray &name) const
{
    // The first match wins when a header is repeated. An absent header and one with an empty value
    // both give an empty result.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// `call` and `limits` are taken by value because they are used after the suspension, when the
// caller's own objects may be gone. `nam` is only referenced and has to outlive the request.
QCoro::Task<Result<HttpAnswer>> send(QNetworkAccessManager &nam, HttpCall call, HttpLimits limits)
{
    // This limit is about silence: Qt restarts it whenever bytes move. An answer trickling in
    // slowly would never trip it, which is why a separate deadline runs below.
    call.request.setTransferTimeout(int(limits.timeout.count()));
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        call.body.isEmpty() && call.verb != "POST" && call.verb != "PUT" && call.verb != "PATCH"
            ? nam.sendCustomRequest(call.request, call.verb)
            : nam.sendCustomRequest(call.request, call.verb, call.body));
    QNetworkReply *const pending = reply.get();
    // Qt buffers no more than this much of the body unread, so an endless answer stops at the limit.
    pending->setReadBufferSize(limits.maxAnswerBytes + 1);
    // Kept apart from the reply's own error, since an abort for size would otherwise look like a
    // cancelled request and be reported as Timeout.
    enum class Stop { none, tooLarge, pastDeadline };
    Stop stop = Stop::none;
    // The guard ends the connections below with this frame. The aborts are queued: an abort finishes
    // the reply at once, which would resume this coroutine inside the reply's own signal.
    QObject guard;
    // The first reason sticks, and a reply that has already finished is left alone.
    const auto stopWith = [&stop, pending](Stop why) {
        if (stop != Stop::none || pending->isFinished())
            return;
        stop = why;
        QMetaObject::invokeMethod(pending, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // A declared length allows refusal before the body arrives; without one, only the buffered
    // bytes count. With a limit of 1000 the buffer takes 1001 bytes, just enough for this
    // comparison to become true; a buffer of 1000 would fill up without ever exceeding the limit.
    const auto tooLarge = [pending, max = limits.maxAnswerBytes] {
        bool announced = false;
        const qint64 length = pending->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        return (announced && length > max) || pending->bytesAvailable() > max;
    };
    const auto checkSize = [&stopWith, &tooLarge] {
        if (tooLarge())
            stopWith(Stop::tooLarge);
    };
    QObject::connect(pending, &QNetworkReply::metaDataChanged, &guard, checkSize);
    QObject::connect(pending, &QNetworkReply::readyRead, &guard, checkSize);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &guard, [&stopWith] { stopWith(Stop::pastDeadline); });
    deadline.start(limits.deadline);
    co_await pending;
    deadline.stop();
    if (stop == Stop::none && tooLarge()) // the last bytes may have come with the end of the answer
        stop = Stop::tooLarge;
    // Has to precede the status check: an aborted reply may already have a status, and its partial
    // body would pass for an answer.
    if (stop != Stop::none) {
        const bool large = stop == Stop::tooLarge;
        const QString detail = large ? u"the answer is longer than %1 bytes"_s.arg(limits.maxAnswerBytes)
                                     : u"no whole answer within %1 ms"_s.arg(limits.deadline.count());
        capture(call, nullptr, detail);
        appLogger()->debug("{} {} stopped after {} ms: {}", call.verb.constData(), call.request.url().path(),
                           clock.elapsed(), detail);
        co_return Failure{large ? FailureKind::TooLarge : FailureKind::Timeout, 0, detail};
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP response came in, so the failure lies in the connection or in a
    // timeout. Statuses such as 404 or 500 go on below as answers.
    if (!statusAttribute.isValid()) {
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                              reply->error() == QNetworkReply::TimeoutError;
        const QString detail = redact(reply->errorString());
        capture(call, nullptr, detail);
        appLogger()->debug("{} {} failed after {} ms", call.verb.constData(), call.request.url().path(),
                           clock.elapsed());
        co_return Failure{timedOut ? FailureKind::Timeout : FailureKind::Network, 0, detail};
    }
    HttpAnswer answer;
    answer.status = statusAttribute.toInt();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    capture(call, &answer, {});
    appLogger()->debug("{} {} {} {} B {} ms", call.verb.constData(), call.request.url().path(), answer.status,
                       answer.body.size(), clock.elapsed());
    co_return answer;
}

QString describeHttpError(const HttpAnswer &answer)
{
    // Cut to 400 bytes before decoding, so a huge body is not converted whole; whitespace and line
    // breaks then shrink to single spaces. A 300-letter text ends as 200 letters and an ellipsis,
    // and an empty body with status 404 gives just "HTTP 404".
    QString body = QString::fromUtf8(answer.body.left(400)).simplified();
    if (body.size() > 200)
        body = body.left(200) + u"…"_s;
    return redact(u"HTTP %1 %2"_s.arg(answer.status).arg(body).trimmed());
}

bool isTransient(const Failure &failure)
{
    // Statuses 503 and 429 count as transient whatever the kind; a 404 does so only if its kind is
    // Network or Timeout.
    return failure.kind == FailureKind::Network || failure.kind == FailureKind::Timeout || failure.httpStatus >= 500 ||
           failure.httpStatus == 429;
}

} // namespace velumo
