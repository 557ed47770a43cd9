#pragma once

#include "http_server.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace velumo::standin {

class Database;
class PgConnection;

/** A mail the authentication service would have sent. */
struct MailMessage {
    QString to;
    QString kind; ///< "signup" or "recovery"
    QUrl link;    ///< the link of the mail: GET it to confirm and be redirected with a code
    QDateTime sentUtc;
};

/** The authentication service under "/auth/v1", with the hosted service's JSON shapes.
 *
 *  Password sign-in; PKCE sign-up and password reset, whose mails land in a mailbox that
 *  `mailbox()` lists (GET /auth/v1/mailbox, with the mailbox key, see BackendStandin); the mail link
 *  (/verify) that confirms and redirects with ?code= of the user's newest flow; the code exchange,
 *  which checks the code verifier against the stored challenge; the signed-in user (GET/PUT /user);
 *  refresh with rotating refresh tokens; sign-out. As the hosted service: a second sign-up of an
 *  unconfirmed address keeps the first password and profile and sends the mail again; a spent refresh
 *  token is taken again within the reuse interval (10 s) and, at any time, when it is the parent of
 *  the session's current token (which it then gets back), else every token of its session is revoked;
 *  a mail to an address that had one of its kind less than the mail interval (60 s) ago, or beyond the
 *  mails per hour of the whole service (30), is refused with 429 "over_email_send_rate_limit".
 *  Access tokens are HS256 JWTs with a settable lifetime; the REST interface takes them until they
 *  expire, also after a sign-out. Passwords are stored as bcrypt hashes, tokens as SHA-256 hashes.
 *  Redirects go only to loopback addresses; anything else falls back to the site address
 *  "http://localhost:3000". */
class AuthService {
public:
    AuthService(Database &database, QByteArray jwtSecret, std::function<QUrl()> publicUrl);

    /** Answers a request whose path starts with "/auth/v1/". The API key was checked before, except
     *  for /verify, which a mail link opens. */
    [[nodiscard]] HttpResponse handle(const HttpRequest &request) const;

    [[nodiscard]] QList<MailMessage> mailbox(const QString &email = {}) const;

    /** Adds an account; gives its id. Throws std::runtime_error (for example when the e-mail is taken). */
    QString createUser(const QString &email, const QString &password, bool confirmed) const;

    /** The lifetime of new access tokens; 0 makes them expire at once. */
    void setAccessTokenLifetime(std::chrono::seconds lifetime);
    [[nodiscard]] std::chrono::seconds accessTokenLifetime() const;

    /** How long a spent refresh token may still be used (default 10 s, the hosted default). */
    void setRefreshTokenReuseInterval(std::chrono::seconds interval);
    /** The least time between two mails of one kind to one address (default 60 s) and the most mails
     *  the service sends in an hour (default 30; 0: no cap). */
    void setMailRateLimits(std::chrono::seconds perAddressInterval, int perHour);

    static constexpr qint64 kDefaultRefreshTokenReuseS = 10;
    static constexpr qint64 kDefaultMailIntervalS = 60;
    static constexpr int kDefaultMailsPerHour = 30;

private:
    HttpResponse token(const HttpRequest &request) const;
    HttpResponse signUp(const HttpRequest &request) const;
    HttpResponse recover(const HttpRequest &request) const;
    HttpResponse verify(const HttpRequest &request) const;
    HttpResponse user(const HttpRequest &request) const;
    HttpResponse updateUser(const HttpRequest &request) const;
    HttpResponse logout(const HttpRequest &request) const;

    Database &m_database;
    QByteArray m_jwtSecret;
    std::function<QUrl()> m_publicUrl;
    /** The refusal of a mail under the rate limits, or nothing. `secondsSinceLast`: how long ago a
     *  mail of the same kind went to the address (nothing: never). Runs inside the request's
     *  transaction. */
    [[nodiscard]] std::optional<HttpResponse> mailRefusal(PgConnection &connection,
                                                          std::optional<double> secondsSinceLast) const;

    std::atomic<qint64> m_accessTokenLifetime{3600};
    std::atomic<qint64> m_refreshTokenReuseInterval{kDefaultRefreshTokenReuseS};
    std::atomic<qint64> m_mailInterval{kDefaultMailIntervalS};
    std::atomic<int> m_mailsPerHour{kDefaultMailsPerHour};
};

} // namespace velumo::standin
