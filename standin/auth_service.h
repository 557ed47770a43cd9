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

namespace velumo::standin {

class Database;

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
 *  GET /auth/v1/mailbox lists; the mail link (/verify) that confirms and redirects with ?code=; the
 *  code exchange, which checks the code verifier against the stored challenge; the signed-in user
 *  (GET/PUT /user); refresh with single-use refresh tokens (using a spent one ends its session);
 *  sign-out. Access tokens are HS256 JWTs with a settable lifetime; passwords are stored as bcrypt
 *  hashes, tokens as SHA-256 hashes. Redirects go only to loopback addresses; anything else falls
 *  back to the site address "http://localhost:3000". */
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

private:
    HttpResponse token(const HttpRequest &request) const;
    HttpResponse signUp(const HttpRequest &request) const;
    HttpResponse recover(const HttpRequest &request) const;
    HttpResponse verify(const HttpRequest &request) const;
    HttpResponse user(const HttpRequest &request) const;
    HttpResponse updateUser(const HttpRequest &request) const;
    HttpResponse logout(const HttpRequest &request) const;
    HttpResponse listMailbox(const HttpRequest &request) const;

    Database &m_database;
    QByteArray m_jwtSecret;
    std::function<QUrl()> m_publicUrl;
    std::atomic<qint64> m_accessTokenLifetime{3600};
};

} // namespace velumo::standin
