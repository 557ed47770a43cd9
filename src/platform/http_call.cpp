#include "platform/http_call.h"

#include "platform/log.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

#include <atomic>
#include <memory>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

void capture(const HttpCall &call, const HttpAnswer *answer, const QString &error)
{
    static const QString dir = qEnvironmentVariable("VELUMO_CAPTURE_DIR");
    if (dir.isEmpty())
        return;
    static std::atomic_int counter{0};
    QDir().mkpath(dir);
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
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QCoro::Task<Result<HttpAnswer>> send(QNetworkAccessManager &nam, HttpCall call, std::chrono::milliseconds timeout)
{
    call.request.setTransferTimeout(int(timeout.count()));
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        call.body.isEmpty() && call.verb != "POST" && call.verb != "PUT" && call.verb != "PATCH"
            ? nam.sendCustomRequest(call.request, call.verb)
            : nam.sendCustomRequest(call.request, call.verb, call.body));
    co_await reply.get();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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
    QString body = QString::fromUtf8(answer.body.left(400)).simplified();
    if (body.size() > 200)
        body = body.left(200) + u"…"_s;
    return redact(u"HTTP %1 %2"_s.arg(answer.status).arg(body).trimmed());
}

bool isTransient(const Failure &failure)
{
    return failure.kind == FailureKind::Network || failure.kind == FailureKind::Timeout || failure.httpStatus >= 500 ||
           failure.httpStatus == 429;
}

} // namespace velumo
