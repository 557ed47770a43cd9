/*
 * Brings up a private PostgreSQL cluster and an HTTP server in front of it, and takes them down
 * again. start() loads the keys, starts the cluster, runs the scripts not yet recorded there, then
 * builds the database layer and the two services on it and opens the port last. A request passes
 * the key check of its route before it reaches a service, and both services share one Database.
 * stop() goes the opposite way, since handlers use the services and these use the cluster. The
 * accessors that return references or forward to a service need a started object.
 */
#include "backend_standin.h"

#include "database.h"
#include "jwt.h"
#include "keys.h"
#include "pg_cluster.h"
#include "pg_connection.h"
#include "rest_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

/** Handler threads and database connections: a few, so that one large answer does not hold up the
 *  others, and few enough for the cluster's connection limit. */
constexpr int kDatabaseConnections = 4;

// The ":/" paths name Qt resources built into the program, so a failed open means a resource is
// not linked in, and start() fails with its path.
QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(u"the stand-in lacks its script %1"_s.arg(path).toStdString());
    return QString::fromUtf8(file.readAll());
}

/** Runs a script once per cluster, in one transaction with its record in standin.applied. */
void applyOnce(PgConnection &connection, const QString &name, const QString &script)
{
    // The name alone decides: an edited script is not run again on an existing cluster, while a
    // renamed one counts as new and is.
    const PgResult done = connection.exec(u"SELECT 1 FROM standin.applied WHERE name = $1"_s, {name.toUtf8()});
    if (done.rowCount() > 0)
        return;
    connection.exec(u"BEGIN"_s);
    try {
        connection.execScript(script);
        connection.exec(u"INSERT INTO standin.applied (name) VALUES ($1)"_s, {name.toUtf8()});
        connection.exec(u"COMMIT"_s);
    } catch (const PgError &error) {
        // A failing ROLLBACK, for example on a lost connection, is swallowed so that the script's
        // own error is the one reported.
        try {
            connection.exec(u"ROLLBACK"_s);
        } catch (...) {
        }
        throw std::runtime_error(u"%1 failed: %2 %3 %4"_s.arg(name, error.sqlState, error.message, error.detail)
                                     .trimmed()
                                     .toStdString());
    }
}

} // namespace

BackendStandin::BackendStandin(Options options) : m_options(std::move(options))
{
    // Made absolute once, so that a later change of the working directory cannot move the folder
    // between two starts.
    m_options.dataFolder = QDir(m_options.dataFolder).absolutePath();
}

BackendStandin::~BackendStandin()
{
    stop();
}

void BackendStandin::start()
{
    // m_server doubles as the "running" mark: a second start() does nothing.
    if (m_server)
        return;
    if (!QDir().mkpath(m_options.dataFolder))
        throw std::runtime_error(u"cannot create %1"_s.arg(m_options.dataFolder).toStdString());
    const StandinKeys keys = StandinKeys::loadOrCreate(m_options.dataFolder);
    m_jwtSecret = keys.jwtSecret;
    m_anonKey = keys.anonKey;
    m_mailboxKey = keys.mailboxKey;

    m_cluster = std::make_unique<PgCluster>(PgCluster::Options{m_options.dataFolder, m_options.durable});
    m_cluster->start();
    auto connection = m_cluster->connect();
    applyScripts(*connection);
    // The lambda keeps a raw pointer, which holds because stop() destroys the Database before the
    // cluster. The connection that ran the scripts is handed over as well.
    PgCluster *cluster = m_cluster.get();
    m_database = std::make_unique<Database>(
        std::move(connection), [cluster] { return cluster->connect(); }, kDatabaseConnections);
    m_rest = std::make_unique<RestService>(*m_database, m_jwtSecret, m_options.maxRows);

    m_server = std::make_unique<HttpServer>(u"backend stand-in"_s);
    m_server->setLimits(HttpLimits::hostedGateway());
    // Requests run side by side, each on a database connection of its own.
    m_server->setHandlerThreads(kDatabaseConnections);
    // The address is asked for at each call, not now: with port 0 the real port is known only once
    // the server listens, which happens after this service is built.
    HttpServer *server = m_server.get();
    m_auth = std::make_unique<AuthService>(*m_database, m_jwtSecret, [server] { return server->baseUrl(); });
    m_server->route({}, u"/rest/v1/*"_s, [this](const HttpRequest &request) {
        if (auto refusal = refusedKey(request))
            return *refusal;
        return m_rest->handle(request);
    });
    m_server->route("GET", u"/auth/v1/verify"_s, [this](const HttpRequest &request) { return m_auth->handle(request); });
    m_server->route("GET", u"/auth/v1/mailbox"_s, [this](const HttpRequest &request) { return mailboxAnswer(request); });
    m_server->route({}, u"/auth/v1/*"_s, [this](const HttpRequest &request) {
        if (auto refusal = refusedKey(request))
            return *refusal;
        return m_auth->handle(request);
    });
    try {
        m_server->start(m_options.address, m_options.port);
    } catch (...) {
        // Without this, m_server would stay set after a failed start, the next start() would
        // return at once, and the cluster would keep running.
        stop();
        throw;
    }
}

// Also called by the destructor and by a failed start(). The null checks and resets let it run at
// any stage, and a second call finds nothing to do.
void BackendStandin::stop()
{
    if (m_server)
        m_server->stop();
    m_server.reset();
    m_auth.reset();
    m_rest.reset();
    m_database.reset();
    if (m_cluster)
        m_cluster->stop();
    m_cluster.reset();
}

void BackendStandin::applyScripts(PgConnection &connection)
{
    // Runs at every start, hence IF NOT EXISTS; applyOnce() queries this table, so it must come
    // first.
    connection.execScript(u"CREATE SCHEMA IF NOT EXISTS standin; "
                          u"CREATE TABLE IF NOT EXISTS standin.applied (name text PRIMARY KEY, "
                          u"applied_at timestamptz NOT NULL DEFAULT now())"_s);
    applyOnce(connection, u"bootstrap"_s, resourceText(u":/velumo-standin/bootstrap.sql"_s));
    applyOnce(connection, u"refresh token reuse"_s, resourceText(u":/velumo-standin/refresh_token_reuse.sql"_s));
    QDir migrations(u":/velumo-standin/migrations"_s);
    // Sorted by file name, which is the order in which migrations run. A file "a.sql" is recorded
    // as "migration a.sql".
    const QStringList files = migrations.entryList({u"*.sql"_s}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        applyOnce(connection, u"migration "_s + file, resourceText(migrations.filePath(file)));
    // Last, after the migrations. Switching the option on later seeds an existing cluster at its
    // next start.
    if (m_options.seed)
        applyOnce(connection, u"seed"_s, resourceText(u":/velumo-standin/seed.sql"_s));
}

// Gives the 401 answer to send, or nothing when the request may go on.
std::optional<HttpResponse> BackendStandin::refusedKey(const HttpRequest &request) const
{
    const QByteArray key = request.header("apikey");
    if (key.isEmpty())
        return HttpResponse::json(
            401, R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
    // A valid signature is not enough: the user access tokens are made with the same secret, so
    // the role must be "anon" too. A missing role reads as "" and is refused.
    const JwtCheck check = verifyJwt(key, m_jwtSecret, QDateTime::currentSecsSinceEpoch());
    if (!check.claims || check.claims->value("role", std::string()) != "anon")
        return HttpResponse::json(
            401, R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})");
    return std::nullopt;
}

HttpResponse BackendStandin::mailboxAnswer(const HttpRequest &request) const
{
    // Only the mailbox key opens it: with the public key alone anyone could ask a password reset for
    // an account, read its mail and take over its session.
    const QByteArray authorization = request.header("authorization");
    // "Bearer " is 7 characters long, so "Bearer abc" presents "abc"; any other scheme presents an
    // empty key.
    const QByteArray presented = authorization.startsWith("Bearer ") ? authorization.mid(7).trimmed() : QByteArray();
    // Equal sizes keep the index below in range for both arrays, and an empty mailbox key opens
    // nothing.
    bool same = presented.size() == m_mailboxKey.size() && !m_mailboxKey.isEmpty();
    char difference = 0;
    // Equal bytes XOR to 0, and the OR keeps every differing bit: 0x61 against 0x63 leaves 0x02,
    // whatever follows.
    for (qsizetype i = 0; same && i < presented.size(); ++i)
        difference |= char(presented[i] ^ m_mailboxKey[i]); // the same time for every wrong key
    if (!same || difference != 0)
        return HttpResponse::json(
            401, R"({"message":"The mailbox needs its own key: Authorization: Bearer <VELUMO_STANDIN_MAILBOX_KEY>"})");
    nlohmann::json list = nlohmann::json::array();
    for (const MailMessage &mail : m_auth->mailbox(request.queryItem(u"email")))
        list.push_back({{"to", mail.to.toStdString()},
                        {"type", mail.kind.toStdString()},
                        {"link", mail.link.toString(QUrl::FullyEncoded).toStdString()},
                        {"sentAt", mail.sentUtc.toString(Qt::ISODateWithMs).toStdString()}});
    return HttpResponse::json(200, QByteArray::fromStdString(list.dump()));
}

QUrl BackendStandin::url() const
{
    return m_server ? m_server->baseUrl() : QUrl();
}

// Empty before the first start(); stop() does not clear it.
QString BackendStandin::anonKey() const
{
    return QString::fromLatin1(m_anonKey);
}

QString BackendStandin::mailboxKey() const
{
    return QString::fromLatin1(m_mailboxKey);
}

// Call it after start(): before that the URL is empty.
QList<std::pair<QString, QString>> BackendStandin::settings() const
{
    return {{u"VELUMO_BACKEND_URL"_s, url().toString()}, {u"VELUMO_BACKEND_ANON_KEY"_s, anonKey()}};
}

HttpServer &BackendStandin::server()
{
    return *m_server;
}

AuthService &BackendStandin::auth()
{
    return *m_auth;
}

PgCluster &BackendStandin::cluster()
{
    return *m_cluster;
}

QList<MailMessage> BackendStandin::mailbox(const QString &email) const
{
    return m_auth->mailbox(email);
}

QString BackendStandin::createUser(const QString &email, const QString &password, bool confirmed)
{
    return m_auth->createUser(email, password, confirmed);
}

// Needs a started object and is not kept in the options: after stop() and start() the new service
// begins at its default of 3600 s again.
void BackendStandin::setAccessTokenLifetime(std::chrono::seconds lifetime)
{
    m_auth->setAccessTokenLifetime(lifetime);
}

void BackendStandin::setMaxRows(int maxRows)
{
    // Kept in the options too, so it may be called before start() and outlasts a restart.
    m_options.maxRows = maxRows;
    if (m_rest)
        m_rest->setMaxRows(maxRows);
}

void BackendStandin::reloadSchema()
{
    m_database->reloadSchema();
}

std::unique_ptr<PgConnection> BackendStandin::connectAsSuperuser() const
{
    return m_cluster->connect();
}

} // namespace velumo::standin
