#pragma once

#include "standin/backend_standin.h"
#include "standin/google_standin.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <utility>

namespace velumo::Test {

/** An answer as a test sees it. */
struct HttpReply {
    int status = 0; ///< 0 when no answer came (refused or dropped connection)
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    [[nodiscard]] QByteArray header(QByteArrayView name) const;
    /** The body as JSON; a discarded value when it is not JSON. */
    [[nodiscard]] nlohmann::json json() const;
};

/** A raw request to the stand-in. */
struct RawRequest {
    QByteArray method = "GET";
    QString path; ///< with its query, already percent-encoded where needed
    QByteArray body;
    QString bearer;      ///< sent as "Authorization: Bearer <bearer>" when not empty
    bool apiKey = true;  ///< send the anonymous key as "apikey"
    QList<std::pair<QByteArray, QByteArray>> headers;
};

/** A signed-in account. */
struct UserSession {
    QString userId;
    QString email;
    QString password;
    QString accessToken;
    QString refreshToken;
};

/** The backend stand-in on a private PostgreSQL cluster in a temporary folder, started on first use
 *  and shared by every test of the program (one cluster start per program keeps the tests fast);
 *  stopped when the application object goes. Tests keep apart by using fresh accounts (newUser)
 *  and their own row ids. The failures of these helpers are thrown as std::runtime_error. */
class BackendFixture {
public:
    static BackendFixture &instance();

    [[nodiscard]] standin::BackendStandin &backend() { return *m_backend; }
    [[nodiscard]] QUrl url() const;
    [[nodiscard]] QString anonKey() const;

    /** Sends a request over loopback and waits for the answer (redirects are not followed). */
    HttpReply send(const RawRequest &request);
    HttpReply get(const QString &path, const QString &bearer = {});
    /** A JSON write; `prefer` is sent as the Prefer header when not empty. */
    HttpReply post(const QString &path, const nlohmann::json &body, const QString &bearer = {},
                   const QByteArray &prefer = {});
    HttpReply patch(const QString &path, const nlohmann::json &body, const QString &bearer = {});
    HttpReply remove(const QString &path, const QString &bearer = {});

    /** Signs in with a password; throws when the service refuses. */
    UserSession signIn(const QString &email, const QString &password);
    /** A fresh confirmed account with a unique e-mail ("<name>-<n>@velumo.test"), signed in. */
    UserSession newUser(const QString &name = QStringLiteral("user"));

    [[nodiscard]] QList<standin::LoggedRequest> requestLog() const;
    void clearRequestLog();
    /** The mails of an address (all mails for an empty one), read over HTTP with the mailbox key. */
    [[nodiscard]] QList<standin::MailMessage> mailbox(const QString &email);
    /** Lets the service's mail interval pass for an address, as if a minute had gone by since its last
     *  confirmation and reset mails: the service sends one mail of a kind per address and minute. */
    void mailIntervalPassed(const QString &email);

    /** Runs a query as the database superuser (row-level security does not apply) and gives its rows
     *  as a JSON array of objects. Parameters are bound as text ($1, $2, ...). */
    nlohmann::json sqlRows(const QString &query, const QStringList &parameters = {});
    /** Runs a statement as the database superuser; gives the number of rows it changed. */
    int sqlExec(const QString &statement, const QStringList &parameters = {});

    /** Starts the Google stand-in, which takes only the key that the backend's key table hands out,
     *  and puts its addresses into the environment; throws when the table holds no single key. */
    std::unique_ptr<standin::GoogleStandin> startGoogleStandin();

private:
    BackendFixture();
    void shutDown();

    struct Private;
    std::unique_ptr<Private> d;
    std::unique_ptr<standin::BackendStandin> m_backend;
};

/** Percent-encodes a value for a query string (every character but the unreserved ones). */
[[nodiscard]] QString encoded(const QString &value);

} // namespace velumo::Test
