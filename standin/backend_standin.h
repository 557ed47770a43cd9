#pragma once

#include "auth_service.h"
#include "http_server.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace velumo::standin {

class Database;
class PgCluster;
class PgConnection;
class RestService;

/** The local stand-in of the hosted backend: a private PostgreSQL cluster with the project's
 *  migrations, and an HTTP server answering the REST interface ("/rest/v1") and the authentication
 *  service ("/auth/v1") on loopback.
 *
 *  start() creates or reuses the cluster in `<dataFolder>/pgdata`, applies the stand-in's bootstrap,
 *  every file of supabase/migrations and supabase/seed.sql, each once per cluster, and serves. Every
 *  request must carry the folder's anonymous key as "apikey"; the gateway's limits apply
 *  (HttpLimits::hostedGateway). The mails the authentication service would send are listed by
 *  GET /auth/v1/mailbox[?email=…], which only the folder's mailbox key opens ("Authorization: Bearer
 *  <key>"). Tests start it in a temporary folder on port 0; `velumo-standin` runs the same class. */
class BackendStandin {
public:
    struct Options {
        QString dataFolder;
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 0;
        bool durable = true; ///< false for throw-away test clusters (no fsync)
        bool seed = true;    ///< apply supabase/seed.sql (the demo accounts and the API keys)
        int maxRows = 1000;  ///< the most rows one select answers, as the hosted service's cap (0: none)
    };

    explicit BackendStandin(Options options);
    ~BackendStandin();
    BackendStandin(const BackendStandin &) = delete;
    BackendStandin &operator=(const BackendStandin &) = delete;

    /** Throws std::runtime_error with the reason when something cannot start. */
    void start();
    void stop();

    /** "http://127.0.0.1:<port>" */
    [[nodiscard]] QUrl url() const;
    [[nodiscard]] QString anonKey() const;
    /** The key of the mailbox, for developers' tools and tests; never the application's. */
    [[nodiscard]] QString mailboxKey() const;
    /** The settings the application needs, as NAME=VALUE pairs. */
    [[nodiscard]] QList<std::pair<QString, QString>> settings() const;

    /** The HTTP server: its request log and fault injection. */
    [[nodiscard]] HttpServer &server();
    [[nodiscard]] AuthService &auth();
    [[nodiscard]] PgCluster &cluster();

    [[nodiscard]] QList<MailMessage> mailbox(const QString &email = {}) const;
    /** Adds an account directly (confirmed or not); gives its id. */
    QString createUser(const QString &email, const QString &password, bool confirmed = true);
    void setAccessTokenLifetime(std::chrono::seconds lifetime);
    /** Changes the most rows one select answers (0: no cap) while the stand-in runs. */
    void setMaxRows(int maxRows);
    /** Reads the schema again after tables or functions were added behind the REST interface's back. */
    void reloadSchema();
    /** A new connection as the database superuser, which row-level security does not restrict. */
    [[nodiscard]] std::unique_ptr<PgConnection> connectAsSuperuser() const;

private:
    void applyScripts(PgConnection &connection);
    [[nodiscard]] std::optional<HttpResponse> refusedKey(const HttpRequest &request) const;
    [[nodiscard]] HttpResponse mailboxAnswer(const HttpRequest &request) const;

    Options m_options;
    QByteArray m_jwtSecret;
    QByteArray m_anonKey;
    QByteArray m_mailboxKey;
    std::unique_ptr<PgCluster> m_cluster;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<RestService> m_rest;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<HttpServer> m_server;
};

} // namespace velumo::standin
