#include "support/backend_fixture.h"

#include "support/await.h"

#include "standin/pg_connection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <qcoro/qcoronetworkreply.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace velumo::Test {

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<BackendFixture> &fixtureSlot()
{
    static std::unique_ptr<BackendFixture> fixture;
    return fixture;
}

// The request, method and body are taken by value so that the coroutine keeps its own copies while
// suspended. An HTTP error is returned as an ordinary reply, and status is 0 when no HTTP response
// arrived at all.
QCoro::Task<HttpReply> exchange(QNetworkAccessManager *network, QNetworkRequest request, QByteArray method,
                                QByteArray body)
{
    std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, method, body));
    co_await reply.get();
    HttpReply answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        answer.headers.append({pair.first.toLower(), pair.second});
    co_return answer;
}

// The first entry fills $1 in the statement, the second $2, and so on.
standin::PgParams textParameters(const QStringList &parameters)
{
    standin::PgParams values;
    for (const QString &parameter : parameters)
        values.push_back(parameter.toUtf8());
    return values;
}

} // namespace

struct BackendFixture::Private {
    QTemporaryDir folder{QDir::tempPath() + u"/velumo-standin-XXXXXX"_s};
    QNetworkAccessManager network;
    std::unique_ptr<standin::PgConnection> superuser;
    // Counts over all names, so that no two accounts of a run share an address.
    std::atomic<int> accounts{0};
};

// The first match wins, and a missing header gives the same empty result as an empty one.
QByteArray HttpReply::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Parsing does not throw: a malformed or empty body gives a discarded value, for which is_object()
// and is_array() are both false, so callers test the type first.
nlohmann::json HttpReply::json() const
{
    return nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// Percent-encoding leaves only ASCII, so Latin-1 loses nothing. For example "a+b" becomes "a%2Bb",
// which keeps the plus from being read as a space in a query.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

BackendFixture &BackendFixture::instance()
{
    auto &slot = fixtureSlot();
    if (!slot) {
        slot.reset(new BackendFixture());
        // The routine runs while the application object is being destroyed. It has to be a plain
        // function pointer, so the lambda captures nothing and finds the fixture through the slot.
        qAddPostRoutine([] {
            if (auto &fixture = fixtureSlot())
                fixture->shutDown();
        });
    }
    return *slot;
}

BackendFixture::BackendFixture() : d(std::make_unique<Private>())
{
    if (!d->folder.isValid())
        throw std::runtime_error("cannot create a temporary folder for the stand-in");
    standin::BackendStandin::Options options;
    options.dataFolder = d->folder.path();
    options.durable = false;
    m_backend = std::make_unique<standin::BackendStandin>(options);
    // If starting or connecting throws, the slot stays empty and the next instance() call tries
    // again from the beginning.
    m_backend->start();
    d->superuser = m_backend->connectAsSuperuser();
}

// The connection closes before its server stops, and the folder with the data goes last. A second
// call finds d empty and does nothing.
void BackendFixture::shutDown()
{
    if (!d)
        return;
    d->superuser.reset();
    if (m_backend)
        m_backend->stop();
    m_backend.reset();
    d.reset(); // the network access and the temporary folder go while the application object still lives
}

QUrl BackendFixture::url() const
{
    return m_backend->url();
}

QString BackendFixture::anonKey() const
{
    return m_backend->anonKey();
}

// The path is appended to the base URL as it stands and parsed strictly, so values in it must
// already be percent-encoded. Redirects are handed back to the test instead of being followed.
HttpReply BackendFixture::send(const RawRequest &raw)
{
    QNetworkRequest request(QUrl(url().toString() + raw.path, QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Shorter than the 60 seconds await() allows by default, so a silent server ends in a reply
    // with an error and not in a timeout exception.
    request.setTransferTimeout(30000);
    if (raw.apiKey)
        request.setRawHeader("apikey", anonKey().toLatin1());
    if (!raw.bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + raw.bearer.toLatin1());
    if (!raw.body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Set last, so a header given here replaces one of the same name set above.
    for (const auto &[name, value] : raw.headers)
        request.setRawHeader(name, value);
    return await(exchange(&d->network, request, raw.method, raw.body));
}

HttpReply BackendFixture::get(const QString &path, const QString &bearer)
{
    return send({"GET", path, {}, bearer, true, {}});
}

HttpReply BackendFixture::post(const QString &path, const nlohmann::json &body, const QString &bearer,
                               const QByteArray &prefer)
{
    RawRequest request{"POST", path, QByteArray::fromStdString(body.dump()), bearer, true, {}};
    if (!prefer.isEmpty())
        request.headers.append({"Prefer", prefer});
    return send(request);
}

HttpReply BackendFixture::patch(const QString &path, const nlohmann::json &body, const QString &bearer)
{
    return send({"PATCH", path, QByteArray::fromStdString(body.dump()), bearer, true, {}});
}

HttpReply BackendFixture::remove(const QString &path, const QString &bearer)
{
    return send({"DELETE", path, {}, bearer, true, {}});
}

UserSession BackendFixture::signIn(const QString &email, const QString &password)
{
    const nlohmann::json body = {{"email", email.toStdString()}, {"password", password.toStdString()}};
    const HttpReply reply = post(u"/auth/v1/token?grant_type=password"_s, body);
    const nlohmann::json session = reply.json();
    // An unreadable body already fails is_object(), so the error carries the raw reply text.
    if (reply.status != 200 || !session.is_object() || !session.contains("access_token"))
        throw std::runtime_error("sign-in of " + email.toStdString() + " refused: " + reply.body.toStdString());
    UserSession user;
    user.userId = QString::fromStdString(session["user"]["id"].get<std::string>());
    user.email = email;
    user.password = password;
    user.accessToken = QString::fromStdString(session["access_token"].get<std::string>());
    user.refreshToken = QString::fromStdString(session["refresh_token"].get<std::string>());
    return user;
}

UserSession BackendFixture::newUser(const QString &name)
{
    // The counter is raised here and only read for the password: a first account named "user" gets
    // user-1 and secret-1, and a following "admin" gets admin-2 and secret-2.
    const QString email = u"%1-%2@velumo.test"_s.arg(name).arg(++d->accounts);
    const QString password = u"secret-%1"_s.arg(d->accounts.load());
    m_backend->createUser(email, password, true);
    return signIn(email, password);
}

QList<standin::LoggedRequest> BackendFixture::requestLog() const
{
    return m_backend->server().requestLog();
}

void BackendFixture::clearRequestLog()
{
    m_backend->server().clearRequestLog();
}

QList<standin::MailMessage> BackendFixture::mailbox(const QString &email)
{
    // Over HTTP with the mailbox key, as a developer reads it.
    RawRequest request;
    // An empty address leaves the filter out of the request.
    request.path = u"/auth/v1/mailbox"_s + (email.isEmpty() ? QString() : u"?email="_s + encoded(email));
    request.bearer = m_backend->mailboxKey();
    request.apiKey = false;
    const HttpReply reply = send(request);
    const nlohmann::json list = reply.json();
    if (reply.status != 200 || !list.is_array())
        throw std::runtime_error("the mailbox refused: " + reply.body.toStdString());
    QList<standin::MailMessage> mails;
    for (const nlohmann::json &mail : list)
        mails.append({QString::fromStdString(mail.at("to").get<std::string>()),
                      QString::fromStdString(mail.at("type").get<std::string>()),
                      QUrl::fromEncoded(QByteArray::fromStdString(mail.at("link").get<std::string>())),
                      QDateTime::fromString(QString::fromStdString(mail.at("sentAt").get<std::string>()),
                                            Qt::ISODateWithMs)});
    return mails;
}

void BackendFixture::mailIntervalPassed(const QString &email)
{
    // Moves the stored times back instead of waiting: 12:00:00 becomes 11:58:59. A time that is
    // NULL stays NULL, and an address that matches no user changes nothing and raises no error.
    sqlExec(u"UPDATE auth.users SET confirmation_sent_at = confirmation_sent_at - interval '61 seconds', "
            u"recovery_sent_at = recovery_sent_at - interval '61 seconds' WHERE lower(email) = lower(trim($1))"_s,
            {email});
}

std::unique_ptr<standin::GoogleStandin> BackendFixture::startGoogleStandin()
{
    const auto keys = sqlRows(u"SELECT key FROM public.\"apiKeys\" WHERE \"interfaceName\" = 'google'"_s);
    if (keys.size() != 1)
        throw std::runtime_error("the key table does not hold exactly one Google key");
    auto google = std::make_unique<standin::GoogleStandin>(
        QStringList{QString::fromStdString(keys.at(0).at("key").get<std::string>())});
    google->start();
    for (const auto &[name, value] : google->settings())
        qputenv(name.toUtf8().constData(), value.toUtf8());
    return google;
}

nlohmann::json BackendFixture::sqlRows(const QString &query, const QStringList &parameters)
{
    // The query becomes a subquery, so it must be a SELECT without a closing semicolon. Each row
    // turns into an object keyed by column name, and coalesce turns the NULL that json_agg gives
    // for no rows into an empty array.
    const standin::PgResult result = d->superuser->exec(
        u"SELECT coalesce(json_agg(fixture_rows), '[]')::text FROM (%1) fixture_rows"_s.arg(query),
        textParameters(parameters));
    const QByteArray text = result.bytes(0, 0);
    return nlohmann::json::parse(text.constData(), text.constData() + text.size());
}

int BackendFixture::sqlExec(const QString &statement, const QStringList &parameters)
{
    return d->superuser->exec(statement, textParameters(parameters)).affectedRows();
}

} // namespace velumo::Test
