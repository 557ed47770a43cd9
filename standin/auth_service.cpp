/*
 * Serves sign-up, sign-in, password reset, profile and sign-out requests under /auth/v1 from a
 * PostgreSQL database. handle picks the method, which checks its input before it runs SQL through
 * m_database. signUp and recover put a link into the mailbox table, verify turns that link into a
 * redirect, with a one-time code when a challenge was given, and token trades a password, a
 * refresh token or such a code for a session answer made by issueSession. The access token in that
 * answer names a user and a session, which user, updateUser and logout read back with bearerOf.
 */
#include "auth_service.h"

#include "database.h"
#include "jwt.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace velumo::standin {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kMinPasswordLength = 6;
const QString kSiteUrl = u"http://localhost:3000"_s;

// Fields of `extra` are merged over the three standard ones: a new key is appended after them, a
// key of the same name replaces the value.
HttpResponse authError(int status, const char *errorCode, const QString &message, Json extra = Json::object())
{
    Json body = {{"code", status}, {"error_code", errorCode}, {"msg", message.toStdString()}};
    for (auto &[key, value] : extra.items())
        body[key] = value;
    return HttpResponse::json(status, QByteArray::fromStdString(body.dump()));
}

HttpResponse jsonAnswer(const Json &body)
{
    return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
}

// Gives the request's JSON object, or fills `refusal` and gives nothing; `refusal` is untouched on
// success, so callers return it only after testing the result. A blank body counts as an empty
// object, and each caller decides whether the missing fields matter.
std::optional<Json> bodyObject(const HttpRequest &request, HttpResponse *refusal)
{
    if (request.body.trimmed().isEmpty())
        return Json::object();
    // The depth is tested on the raw text before a tree is built, because work on a parsed tree,
    // such as dump(), recurses once per level and a very deep body could exhaust the stack.
    if (jsonNestsDeeperThan(request.body)) {
        *refusal = authError(400, "bad_json", u"Could not parse request body as JSON: nested too deeply"_s);
        return std::nullopt;
    }
    // With exceptions switched off the parser reports bad text as a discarded value. Valid JSON
    // that is no object, such as [1], gets the same refusal, since callers look fields up by name.
    auto body = Json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        *refusal = authError(400, "bad_json", u"Could not parse request body as JSON"_s);
        return std::nullopt;
    }
    return body;
}

// A missing field and one of another type both give an empty string: {"email": 5} reads like a
// body without an email. A caller that must tell the two apart tests the body itself, as
// updateUser does for the password.
QString stringField(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QByteArray randomToken(int bytes)
{
    // The buffer is rounded up to the whole 32-bit words that fillRange writes and cut back
    // afterwards: 18 bytes give 21 - 1 = 20, so 5 words, and 24 bytes give 27 - 3 = 24, so 6
    // words.
    QByteArray random(bytes + 3 - (bytes + 3) % 4, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    return base64Url(random.left(bytes));
}

// Tokens are stored and looked up by this hash, so the same token has to give the same hash each
// time; a salted one, as used for passwords, could not be matched with token_hash = $1.
QByteArray hashOf(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

// The queries compare lower(email) with their parameter, so an address that skipped this step
// would miss its row when it has capitals or surrounding spaces.
QString normalizedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

bool isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s);
    return email.size() <= 255 && pattern.match(email).hasMatch();
}

/** Only loopback addresses may receive a code; anything else goes to the site address. */
QUrl allowedRedirect(const QString &requested)
{
    // The host is compared as a whole, so a name that merely begins with localhost does not pass;
    // port and path are free. An empty or malformed address is invalid and falls through to
    // kSiteUrl. QUrl gives an IPv6 host without its brackets, hence the bare ::1.
    const QUrl url(requested, QUrl::StrictMode);
    const QString host = url.host();
    if (url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
        (host == u"localhost" || host == u"127.0.0.1" || host == u"::1"))
        return url;
    return QUrl(kSiteUrl);
}

QByteArray withQuery(QUrl target, const QList<std::pair<QString, QString>> &items)
{
    QUrlQuery query(target);
    // Values are percent-encoded first, so that a &, + or % inside one, as in an address carried
    // as redirect_to, is not taken for part of the outer query. Items the target already had stay
    // in front.
    for (const auto &[key, value] : items)
        query.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(value)));
    target.setQuery(query);
    return target.toEncoded();
}

// Gives a refusal, or nothing when the values can be stored. An empty challenge means a request
// without PKCE, and its method is not looked at. A challenge without a method is refused, because
// the empty string is neither of the two names.
std::optional<HttpResponse> checkChallenge(const QString &challenge, const QString &method)
{
    if (challenge.isEmpty())
        return std::nullopt;
    const QString lowered = method.toLower();
    if (lowered != u"s256" && lowered != u"plain")
        return authError(400, "validation_failed", u"Code challenge method not supported"_s);
    // The lower bound is the length of a SHA-256 digest in unpadded base64url: 256 bits at 6 bits
    // a character need 43 characters.
    if (challenge.size() < 43 || challenge.size() > 128)
        return authError(400, "validation_failed", u"code challenge has to be between 43 and 128 characters"_s);
    return std::nullopt;
}

std::optional<HttpResponse> checkPassword(const QString &password)
{
    if (password.size() < kMinPasswordLength)
        return authError(422, "weak_password",
                         u"Password should be at least %1 characters."_s.arg(kMinPasswordLength),
                         {{"weak_password", {{"reasons", {"length"}}}}});
    return std::nullopt;
}

// Repeats the client's derivation: plain compares the verifier itself, otherwise the base64url
// text of its SHA-256 digest is compared. signUp and recover store only plain and s256, having run
// checkChallenge first, so the second case needs no test of its own.
bool verifierMatches(const QString &verifier, const QString &challenge, const QString &method)
{
    if (method.toLower() == u"plain")
        return verifier == challenge;
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return base64Url(digest) == challenge.toUtf8();
}

struct Bearer {
    QString userId;
    QString sessionId;
};

/** The signed-in user of a request's bearer token, or the refusal. */
std::optional<Bearer> bearerOf(const HttpRequest &request, const QByteArray &secret, HttpResponse *refusal)
{
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer ")) {
        *refusal = authError(401, "no_authorization", u"This endpoint requires a Bearer token"_s);
        return std::nullopt;
    }
    // Seven is the length of "Bearer " in both spellings accepted above. A missing header or
    // another scheme gives a 401, a token that is present but does not verify a 403.
    const JwtCheck check = verifyJwt(authorization.mid(7).trimmed(), secret, QDateTime::currentSecsSinceEpoch());
    if (!check.claims) {
        *refusal = authError(403, "bad_jwt",
                             check.error == JwtError::Expired
                                 ? u"invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"_s
                                 : u"invalid JWT: unable to parse or verify signature, signature is invalid"_s);
        return std::nullopt;
    }
    // Demands the claims that issueSession writes. A token signed with the same secret but without
    // a user and a session, or with another role, passes the signature check and is still refused,
    // because the callers query by both ids.
    const std::string subject = check.claims->value("sub", std::string());
    const std::string session = check.claims->value("session_id", std::string());
    if (subject.empty() || session.empty() || check.claims->value("role", std::string()) != "authenticated") {
        *refusal = authError(403, "bad_jwt", u"invalid claim: missing sub claim"_s);
        return std::nullopt;
    }
    return Bearer{QString::fromStdString(subject), QString::fromStdString(session)};
}

// Throws on malformed text, unlike bodyObject, so it fits JSON printed by the database and not
// request bodies.
Json parsedJson(const QByteArray &text)
{
    return Json::parse(text.constData(), text.constData() + text.size());
}

} // namespace

// `publicUrl` is kept as a function and called per request, so links and the issuer claim follow
// the address it gives at that moment.
AuthService::AuthService(Database &database, QByteArray jwtSecret, std::function<QUrl()> publicUrl)
    : m_database(database), m_jwtSecret(std::move(jwtSecret)), m_publicUrl(std::move(publicUrl))
{
}

// A negative lifetime becomes 0. A new value applies to access tokens signed from then on; those
// already handed out keep their exp claim.
void AuthService::setAccessTokenLifetime(std::chrono::seconds lifetime)
{
    m_accessTokenLifetime = qMax<qint64>(0, lifetime.count());
}

std::chrono::seconds AuthService::accessTokenLifetime() const
{
    return std::chrono::seconds(m_accessTokenLifetime.load());
}

void AuthService::setRefreshTokenReuseInterval(std::chrono::seconds interval)
{
    m_refreshTokenReuseInterval = qMax<qint64>(0, interval.count());
}

// The interval applies to one account and one kind of mail, while `perHour` counts the mails to
// all recipients together. An hourly limit of 0 switches that test off.
void AuthService::setMailRateLimits(std::chrono::seconds perAddressInterval, int perHour)
{
    m_mailInterval = qMax<qint64>(0, perAddressInterval.count());
    m_mailsPerHour = qMax(0, perHour);
}

// `secondsSinceLast` is empty when the account had no mail of this kind yet, which skips the
// interval test. signUp and recover ask here before they write the link's token and the mail,
// inside the same transaction.
std::optional<HttpResponse> AuthService::mailRefusal(PgConnection &connection,
                                                     std::optional<double> secondsSinceLast) const
{
    const qint64 interval = m_mailInterval.load();
    // With an interval of 60 and the last mail 20.4 seconds ago, 39.6 seconds are left and the
    // message says 39. After exactly 60 seconds the mail is no longer refused.
    if (secondsSinceLast && *secondsSinceLast < double(interval)) {
        const qint64 left = qint64(double(interval) - *secondsSinceLast); // whole seconds, cut as the service does
        return authError(429, "over_email_send_rate_limit",
                         u"For security purposes, you can only request this after %1 seconds."_s.arg(left));
    }
    const int perHour = m_mailsPerHour.load();
    if (perHour > 0) {
        const PgResult sent =
            connection.exec(u"SELECT count(*) FROM auth.mailbox WHERE sent_at > now() - interval '1 hour'"_s);
        // The mail about to be sent is not in the table yet, hence >=: with a limit of 3 and three
        // mails in the last hour, the fourth is refused.
        if (sent.text(0, 0).toLongLong() >= perHour)
            return authError(429, "over_email_send_rate_limit", u"Email rate limit exceeded"_s);
    }
    return std::nullopt;
}

HttpResponse AuthService::handle(const HttpRequest &request) const
{
    // The prefix is cut by its length without a comparison, so the caller must pass only paths
    // under /auth/v1: /auth/v1/token becomes /token. A known path with another method matches no
    // branch and ends in the 404 below.
    const QString path = request.path.mid(QStringView(u"/auth/v1").size());
    try {
        if (path == u"/token" && request.method == "POST")
            return token(request);
        if (path == u"/signup" && request.method == "POST")
            return signUp(request);
        if (path == u"/recover" && request.method == "POST")
            return recover(request);
        if (path == u"/verify" && request.method == "GET")
            return verify(request);
        if (path == u"/user" && request.method == "GET")
            return user(request);
        if (path == u"/user" && request.method == "PUT")
            return updateUser(request);
        if (path == u"/logout" && request.method == "POST")
            return logout(request);
    } catch (const PgError &error) {
        // The client learns only that the database failed; the database's own message goes into
        // the note, apart from the body. Other exception types are not caught here.
        HttpResponse response = authError(500, "unexpected_failure", u"Database error"_s);
        response.note = error.message;
        return response;
    }
    return authError(404, "not_found", u"Not found"_s);
}

namespace {

/** The refresh token that a refresh hands out as the `index`-th child of `parent`: derived from the
 *  parent with the signing secret, so that only hashes need to be kept and yet the child of a presented
 *  parent can be handed out again (see the refresh grant). */
QByteArray childRefreshToken(const QByteArray &secret, const QByteArray &parent, int index)
{
    // HMAC-SHA-256 gives 32 bytes, of which 18 are kept, the same size as a randomToken(18). The
    // same parent, index and secret give the same token again, and another index gives a different
    // one. The text prefix keeps these values apart from the access token signatures made with the
    // same secret.
    const QByteArray mac = QMessageAuthenticationCode::hash("refresh-token:" + parent + ':' + QByteArray::number(index),
                                                            secret, QCryptographicHash::Sha256);
    return base64Url(mac.left(18));
}

/** The refresh token a session answer carries. */
struct IssuedRefreshToken {
    // Empty asks issueSession for a random token, as the password and pkce grants do by passing
    // {}.
    QByteArray token;
    QByteArray parentHash; ///< empty for the first token of a session
    // The number of children the parent had before. It is stored with the row because the token
    // can be derived again only with the same index.
    int childIndex = 0;
    bool stored = false; ///< true: the token is the session's current one already, no new row
};

/** Opens a session (or continues one on refresh) and gives the session answer. Runs inside a transaction. */
Json issueSession(PgConnection &connection, const QByteArray &secret, qint64 lifetime, const QString &userId,
                  QString sessionId, const QString &method, const IssuedRefreshToken &refresh, bool signIn,
                  const QUrl &issuer)
{
    // An empty id means a sign-in: a session row is made and remembers `method` in amr. On refresh
    // the row is only touched, and `method` has to be the one stored there, else the amr claim
    // would change during the session.
    if (sessionId.isEmpty()) {
        const PgResult session = connection.exec(
            u"INSERT INTO auth.sessions (user_id, amr) VALUES ($1::uuid, $2) RETURNING id::text"_s,
            {userId.toUtf8(), method.toUtf8()});
        sessionId = session.text(0, 0);
    } else {
        connection.exec(u"UPDATE auth.sessions SET updated_at = now() WHERE id = $1::uuid"_s, {sessionId.toUtf8()});
    }
    const QByteArray refreshToken = refresh.token.isEmpty() ? randomToken(18) : refresh.token;
    // A token handed out again has its row already. The first token of a session gets a null
    // parent, which the refresh grant tests for before it compares parents.
    if (!refresh.stored)
        connection.exec(u"INSERT INTO auth.refresh_tokens (token_hash, session_id, user_id, parent_hash, child_index) "
                        u"VALUES ($1, $2::uuid, $3::uuid, $4, $5::integer)"_s,
                        {hashOf(refreshToken), sessionId.toUtf8(), userId.toUtf8(),
                         refresh.parentHash.isEmpty() ? PgParam() : PgParam(refresh.parentHash),
                         QByteArray::number(refresh.childIndex)});
    if (signIn)
        connection.exec(u"UPDATE auth.users SET last_sign_in_at = now(), updated_at = now() WHERE id = $1::uuid"_s,
                        {userId.toUtf8()});
    // Read after the updates above, so that the user object shows the new last_sign_in_at. The
    // last column is the start of the session, so the amr timestamp still tells the time of the
    // sign-in after any number of refreshes.
    const PgResult user = connection.exec(
        u"SELECT auth.user_json(u)::text, u.email, u.raw_app_meta_data::text, u.raw_user_meta_data::text, "
        u"(SELECT extract(epoch FROM s.created_at)::bigint FROM auth.sessions s WHERE s.id = $2::uuid) "
        u"FROM auth.users u WHERE u.id = $1::uuid"_s,
        {userId.toUtf8(), sessionId.toUtf8()});
    // Taken once, so that the times agree: with a lifetime of 3600, exp and expires_at are both
    // iat + 3600.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const Json claims = {{"aud", "authenticated"},
                         {"exp", now + lifetime},
                         {"iat", now},
                         {"iss", (issuer.toString() + u"/auth/v1"_s).toStdString()},
                         {"sub", userId.toStdString()},
                         {"email", user.text(0, 1).toStdString()},
                         {"phone", ""},
                         {"app_metadata", parsedJson(user.bytes(0, 2))},
                         {"user_metadata", parsedJson(user.bytes(0, 3))},
                         {"role", "authenticated"},
                         {"aal", "aal1"},
                         {"amr", Json::array({{{"method", method.toStdString()}, {"timestamp", user.text(0, 4).toLongLong()}}})},
                         {"session_id", sessionId.toStdString()},
                         {"is_anonymous", false}};
    return {{"access_token", signJwt(nlohmann::json::parse(claims.dump()), secret).toStdString()},
            {"token_type", "bearer"},
            {"expires_in", lifetime},
            {"expires_at", now + lifetime},
            {"refresh_token", refreshToken.toStdString()},
            {"user", parsedJson(user.bytes(0, 0))}};
}

} // namespace

HttpResponse AuthService::token(const HttpRequest &request) const
{
    HttpResponse refusal;
    const auto body = bodyObject(request, &refusal);
    if (!body)
        return refusal;
    const QString grant = request.queryItem(u"grant_type");
    const qint64 lifetime = m_accessTokenLifetime.load();
    const QUrl issuer = m_publicUrl();

    if (grant == u"password") {
        const QString email = normalizedEmail(stringField(*body, "email"));
        const QString password = stringField(*body, "password");
        return m_database.run([&](PgConnection &connection, const SchemaCache &) {
            return inTransaction(connection, [&]() -> HttpResponse {
                // crypt() hashes the given password with the salt contained in the stored hash, so
                // the result equals the stored hash only for the right password. The comparison is
                // made in the database, and just its outcome comes back.
                const PgResult found = connection.exec(
                    u"SELECT id::text, encrypted_password = extensions.crypt($2, encrypted_password), "
                    u"email_confirmed_at IS NOT NULL FROM auth.users WHERE lower(email) = $1"_s,
                    {email.toUtf8(), password.toUtf8()});
                // An unknown address, an empty password and a wrong one share this answer, so its
                // text does not tell which addresses have an account.
                if (found.rowCount() == 0 || password.isEmpty() || found.text(0, 1) != u"t")
                    return authError(400, "invalid_credentials", u"Invalid login credentials"_s);
                // Tested after the password, so that only someone who knows it learns that the
                // address is unconfirmed.
                if (found.text(0, 2) != u"t")
                    return authError(400, "email_not_confirmed", u"Email not confirmed"_s);
                HttpResponse answer = jsonAnswer(issueSession(connection, m_jwtSecret, lifetime, found.text(0, 0), {},
                                                              u"password"_s, {}, true, issuer));
                answer.note = u"user "_s + found.text(0, 0);
                return answer;
            });
        });
    }

    if (grant == u"refresh_token") {
        const QByteArray presented = stringField(*body, "refresh_token").toUtf8();
        const qint64 reuseInterval = m_refreshTokenReuseInterval.load();
        return m_database.run([&](PgConnection &connection, const SchemaCache &) {
            return inTransaction(connection, [&]() -> HttpResponse {
                const QByteArray hash = hashOf(presented);
                // FOR UPDATE locks the token's row until the transaction ends. Two refreshes with
                // the same token thus run one after the other: the second finds the token spent
                // and takes the branch below, and the two cannot pick the same child index.
                const PgResult found = connection.exec(
                    u"SELECT session_id::text, user_id::text, revoked, "
                    u"revoked_at > now() - make_interval(secs => $2::integer) FROM auth.refresh_tokens "
                    u"WHERE token_hash = $1 FOR UPDATE"_s,
                    {hash, QByteArray::number(reuseInterval)});
                if (presented.isEmpty() || found.rowCount() == 0)
                    return authError(400, "refresh_token_not_found",
                                     u"Invalid Refresh Token: Refresh Token Not Found"_s);
                const QByteArray sessionId = found.bytes(0, 0);
                IssuedRefreshToken issued;
                if (found.text(0, 2) == u"t") {
                    // A spent token. The parent of the session's current token is taken at any time (its
                    // client did not keep the answer of its last refresh) and gets that current token
                    // back; any other spent token only within the reuse interval, else every token of the
                    // session is revoked: someone else may hold it.
                    const PgResult current = connection.exec(
                        u"SELECT token_hash, parent_hash, child_index FROM auth.refresh_tokens "
                        u"WHERE session_id = $1::uuid AND NOT revoked ORDER BY created_at DESC, child_index DESC "
                        u"LIMIT 1"_s,
                        {sessionId});
                    // Say token A was refreshed into B: A is spent, B is current and has A as its
                    // parent, so presenting A again passes this test. Once B was refreshed into C,
                    // the current token's parent is B, and A no longer qualifies.
                    if (current.rowCount() > 0 && !current.isNull(0, 1) && current.bytes(0, 1) == hash) {
                        const QByteArray token = childRefreshToken(m_jwtSecret, presented, current.text(0, 2).toInt());
                        // The table keeps only the hash of the current token, so the token is
                        // derived again and checked against it. When they differ, for example
                        // after a change of the secret, `issued` stays empty and the reuse
                        // interval decides.
                        if (hashOf(token) == current.bytes(0, 0))
                            issued = {token, hash, 0, true};
                    }
                    if (!issued.stored && found.text(0, 3) != u"t") {
                        connection.exec(u"UPDATE auth.refresh_tokens SET revoked = true, revoked_at = now() "
                                        u"WHERE session_id = $1::uuid AND NOT revoked"_s,
                                        {sessionId});
                        // The refusal is returned, not thrown, so that the revocation just made is
                        // kept.
                        HttpResponse refused =
                            authError(400, "refresh_token_already_used", u"Invalid Refresh Token: Already Used"_s);
                        refused.note = u"spent refresh token of session "_s + QString::fromUtf8(sessionId);
                        return refused;
                    }
                }
                if (!issued.stored) {
                    // For a spent token within the interval this changes nothing: AND NOT revoked
                    // keeps the first revoked_at, so repeated use does not extend the interval.
                    connection.exec(u"UPDATE auth.refresh_tokens SET revoked = true, revoked_at = now() "
                                    u"WHERE token_hash = $1 AND NOT revoked"_s,
                                    {hash});
                    // The count of children so far numbers the next one: the first refresh gets
                    // index 0, and a reuse within the interval gets index 1 and so a different
                    // token.
                    const PgResult children = connection.exec(
                        u"SELECT count(*) FROM auth.refresh_tokens WHERE parent_hash = $1"_s, {hash});
                    const int index = children.text(0, 0).toInt();
                    issued = {childRefreshToken(m_jwtSecret, presented, index), hash, index, false};
                }
                // The method of the original sign-in is read back for the amr claim. The false
                // passed below leaves last_sign_in_at as it is, since a refresh is no sign-in.
                const PgResult session = connection.exec(
                    u"SELECT amr FROM auth.sessions WHERE id = $1::uuid"_s, {sessionId});
                HttpResponse answer = jsonAnswer(issueSession(connection, m_jwtSecret, lifetime, found.text(0, 1),
                                                              found.text(0, 0), session.text(0, 0), issued, false,
                                                              issuer));
                answer.note = u"user "_s + found.text(0, 1);
                return answer;
            });
        });
    }

    if (grant == u"pkce") {
        const QString code = stringField(*body, "auth_code");
        const QString verifier = stringField(*body, "code_verifier");
        if (code.isEmpty() || verifier.isEmpty())
            return authError(400, "validation_failed",
                             u"invalid request: both auth code and code verifier should be non-empty"_s);
        return m_database.run([&](PgConnection &connection, const SchemaCache &) {
            return inTransaction(connection, [&]() -> HttpResponse {
                // The lock makes a second exchange of the same code wait; it then finds the row
                // deleted and gets the 404, so one code opens one session at most.
                const PgResult flow = connection.exec(
                    u"SELECT id::text, user_id::text, code_challenge, code_challenge_method, authentication_method, "
                    u"auth_code_issued_at < now() - interval '5 minutes' FROM auth.flow_state "
                    u"WHERE auth_code = $1 FOR UPDATE"_s,
                    {code.toUtf8()});
                if (flow.rowCount() == 0)
                    return authError(404, "flow_state_not_found", u"invalid flow state, no valid flow state found"_s);
                // The five minutes run from the opening of the mail link, when verify sets
                // auth_code_issued_at, not from the request that sent the mail.
                if (flow.text(0, 5) == u"t") {
                    connection.exec(u"DELETE FROM auth.flow_state WHERE id = $1::uuid"_s, {flow.bytes(0, 0)});
                    return authError(400, "flow_state_expired", u"PKCE flow state has expired"_s);
                }
                // A wrong verifier leaves the row in place, so a client that holds the right one
                // can still exchange the code.
                if (!verifierMatches(verifier, flow.text(0, 2), flow.text(0, 3)))
                    return authError(400, "bad_code_verifier",
                                     u"code challenge does not match previously saved code verifier"_s);
                connection.exec(u"DELETE FROM auth.flow_state WHERE id = $1::uuid"_s, {flow.bytes(0, 0)});
                // The empty session id opens a new session, and the kind of the flow, email/signup
                // or recovery, becomes its method.
                HttpResponse answer = jsonAnswer(issueSession(connection, m_jwtSecret, lifetime, flow.text(0, 1), {},
                                                              flow.text(0, 4), {}, true, issuer));
                answer.note = u"user "_s + flow.text(0, 1);
                return answer;
            });
        });
    }

    return authError(400, "unsupported_grant_type",
                     u"unsupported_grant_type: %1"_s.arg(grant.isEmpty() ? u"(none)"_s : grant));
}

HttpResponse AuthService::signUp(const HttpRequest &request) const
{
    HttpResponse refusal;
    const auto body = bodyObject(request, &refusal);
    if (!body)
        return refusal;
    const QString email = normalizedEmail(stringField(*body, "email"));
    const QString password = stringField(*body, "password");
    const QString challenge = stringField(*body, "code_challenge");
    const QString method = stringField(*body, "code_challenge_method");
    if (!isValidEmail(email))
        return authError(400, "email_address_invalid", u"Unable to validate email address: invalid format"_s);
    if (auto weak = checkPassword(password))
        return *weak;
    if (auto bad = checkChallenge(challenge, method))
        return *bad;
    // Profile data that is missing or no object is stored as {} and is no error.
    const auto data = body->find("data");
    const QByteArray metadata =
        data != body->end() && data->is_object() ? QByteArray::fromStdString(data->dump()) : QByteArray("{}");
    const QUrl redirect = allowedRedirect(request.queryItem(u"redirect_to"));
    const QUrl base = m_publicUrl();

    return m_database.run([&](PgConnection &connection, const SchemaCache &) {
        return inTransaction(connection, [&]() -> HttpResponse {
            // Locks the row of an existing account, so that two sign-ups for it cannot both pass
            // the interval test on the same confirmation_sent_at. The third column is the number
            // of seconds since the last mail, null when there was none.
            const PgResult existing = connection.exec(
                u"SELECT id::text, email_confirmed_at IS NOT NULL, extract(epoch FROM now() - confirmation_sent_at) "
                u"FROM auth.users WHERE lower(email) = $1 FOR UPDATE"_s,
                {email.toUtf8()});
            if (existing.rowCount() > 0 && existing.text(0, 1) == u"t") {
                // A confirmed address gets a look-alike answer and no mail, so that sign-up does not tell
                // who has an account.
                const PgResult now = connection.exec(u"SELECT auth.iso(now())"_s);
                // One database time fills all three time fields, and the id is random and belongs
                // to no account.
                const std::string stamp = now.text(0, 0).toStdString();
                return jsonAnswer({{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                   {"aud", "authenticated"},
                                   {"role", "authenticated"},
                                   {"email", email.toStdString()},
                                   {"phone", ""},
                                   {"confirmation_sent_at", stamp},
                                   {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
                                   {"user_metadata", Json::object()},
                                   {"identities", Json::array()},
                                   {"created_at", stamp},
                                   {"updated_at", stamp},
                                   {"is_anonymous", false}});
            }
            QString userId;
            if (existing.rowCount() > 0) {
                // Not confirmed yet: the service cannot know who asks now, so the first sign-up's
                // password and profile stay, and only the mail goes out again (with a new link).
                userId = existing.text(0, 0);
                const std::optional<double> since =
                    existing.isNull(0, 2) ? std::nullopt : std::optional<double>(existing.text(0, 2).toDouble());
                if (auto refused = mailRefusal(connection, since))
                    return *refused;
                // Restarts the interval. A refused request has returned above, so asking too early
                // does not prolong the wait.
                connection.exec(u"UPDATE auth.users SET confirmation_sent_at = now(), updated_at = now() "
                                u"WHERE id = $1::uuid"_s,
                                {userId.toUtf8()});
                connection.exec(u"DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid AND token_type = 'confirmation'"_s,
                                {userId.toUtf8()});
            } else {
                // A new address has no earlier mail, so only the hourly limit can refuse it.
                // Asking before the insert means that a refused sign-up leaves no account behind.
                if (auto refused = mailRefusal(connection, std::nullopt))
                    return *refused;
                const PgResult created = connection.exec(
                    u"INSERT INTO auth.users (email, encrypted_password, raw_user_meta_data, confirmation_sent_at) "
                    u"VALUES ($1, extensions.crypt($2, extensions.gen_salt('bf')), $3::jsonb, now()) RETURNING id::text"_s,
                    {email.toUtf8(), password.toUtf8(), metadata});
                userId = created.text(0, 0);
            }
            // Stays null without a challenge; verify takes that null for a request without PKCE
            // and redirects without a code.
            PgParam flowId;
            if (!challenge.isEmpty()) {
                const PgResult flow = connection.exec(
                    u"INSERT INTO auth.flow_state (user_id, code_challenge, code_challenge_method, authentication_method) "
                    u"VALUES ($1::uuid, $2, $3, 'email/signup') RETURNING id::text"_s,
                    {userId.toUtf8(), challenge.toUtf8(), method.toLower().toUtf8()});
                flowId = flow.bytes(0, 0);
            }
            // one_time_tokens gets only the hash, while the token itself goes into the link;
            // verify hashes what the link brings to find the row.
            const QByteArray token = randomToken(24);
            connection.exec(u"INSERT INTO auth.one_time_tokens (token_hash, token_type, user_id, flow_state_id) "
                            u"VALUES ($1, 'confirmation', $2::uuid, $3::uuid)"_s,
                            {hashOf(token), userId.toUtf8(), flowId});
            QUrl link = base;
            link.setPath(u"/auth/v1/verify"_s);
            const QByteArray linkText = withQuery(link, {{u"token"_s, QString::fromUtf8(token)},
                                                         {u"type"_s, u"signup"_s},
                                                         {u"redirect_to"_s, redirect.toString()}});
            connection.exec(u"INSERT INTO auth.mailbox (recipient, kind, link) VALUES ($1, 'signup', $2)"_s,
                            {email.toUtf8(), linkText});
            const PgResult user =
                connection.exec(u"SELECT auth.user_json(u)::text FROM auth.users u WHERE id = $1::uuid"_s, {userId.toUtf8()});
            HttpResponse answer = HttpResponse::json(200, user.bytes(0, 0));
            answer.note = u"new user "_s + userId;
            return answer;
        });
    });
}

HttpResponse AuthService::recover(const HttpRequest &request) const
{
    HttpResponse refusal;
    const auto body = bodyObject(request, &refusal);
    if (!body)
        return refusal;
    const QString email = normalizedEmail(stringField(*body, "email"));
    const QString challenge = stringField(*body, "code_challenge");
    const QString method = stringField(*body, "code_challenge_method");
    if (!isValidEmail(email))
        return authError(400, "email_address_invalid", u"Unable to validate email address: invalid format"_s);
    if (auto bad = checkChallenge(challenge, method))
        return *bad;
    const QUrl redirect = allowedRedirect(request.queryItem(u"redirect_to"));
    const QUrl base = m_publicUrl();

    return m_database.run([&](PgConnection &connection, const SchemaCache &) {
        return inTransaction(connection, [&]() -> HttpResponse {
            // The lock makes a second reset request for the account wait until the first has
            // written recovery_sent_at, so its interval test sees that time.
            const PgResult found = connection.exec(
                u"SELECT id::text, extract(epoch FROM now() - recovery_sent_at) FROM auth.users "
                u"WHERE lower(email) = $1 FOR UPDATE"_s,
                {email.toUtf8()});
            // Unknown addresses get the same answer, and no mail.
            if (found.rowCount() == 0)
                return HttpResponse::json(200, "{}");
            const QString userId = found.text(0, 0);
            PgParam flowId;
            if (!challenge.isEmpty()) {
                // Made before the mail is sent, and kept when the mail is refused: the link of an earlier
                // mail then leads to this newest flow, whose verifier the client holds now.
                const PgResult flow = connection.exec(
                    u"INSERT INTO auth.flow_state (user_id, code_challenge, code_challenge_method, authentication_method) "
                    u"VALUES ($1::uuid, $2, $3, 'recovery') RETURNING id::text"_s,
                    {userId.toUtf8(), challenge.toUtf8(), method.toLower().toUtf8()});
                flowId = flow.bytes(0, 0);
            }
            const std::optional<double> since =
                found.isNull(0, 1) ? std::nullopt : std::optional<double>(found.text(0, 1).toDouble());
            if (auto refused = mailRefusal(connection, since))
                return *refused;
            // One reset link per account: a new mail's link replaces the one before.
            connection.exec(u"DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid AND token_type = 'recovery'"_s,
                            {userId.toUtf8()});
            const QByteArray token = randomToken(24);
            connection.exec(u"INSERT INTO auth.one_time_tokens (token_hash, token_type, user_id, flow_state_id) "
                            u"VALUES ($1, 'recovery', $2::uuid, $3::uuid)"_s,
                            {hashOf(token), userId.toUtf8(), flowId});
            connection.exec(u"UPDATE auth.users SET recovery_sent_at = now() WHERE id = $1::uuid"_s, {userId.toUtf8()});
            QUrl link = base;
            link.setPath(u"/auth/v1/verify"_s);
            const QByteArray linkText = withQuery(link, {{u"token"_s, QString::fromUtf8(token)},
                                                         {u"type"_s, u"recovery"_s},
                                                         {u"redirect_to"_s, redirect.toString()}});
            connection.exec(u"INSERT INTO auth.mailbox (recipient, kind, link) VALUES ($1, 'recovery', $2)"_s,
                            {email.toUtf8(), linkText});
            // The same body as for an unknown address; the difference shows only in the note.
            HttpResponse answer = HttpResponse::json(200, "{}");
            answer.note = u"reset mail for "_s + userId;
            return answer;
        });
    });
}

HttpResponse AuthService::verify(const HttpRequest &request) const
{
    // Filtered again although signUp and recover did so before, because the address comes back as
    // part of a link that can be edited.
    const QUrl redirect = allowedRedirect(request.queryItem(u"redirect_to"));
    const QString type = request.queryItem(u"type");
    const QByteArray token = request.queryItem(u"token").toUtf8();
    // Maps the word in the link to the one in the table: signup was stored as confirmation. Any
    // other type gives an empty string and is refused without a query.
    const QString tokenType = type == u"signup" ? u"confirmation"_s : type == u"recovery" ? u"recovery"_s : QString();
    // Failures are redirects too, since the link is opened from a mail; the page at the target
    // finds the reason in the query.
    const auto refused = [&] {
        return HttpResponse::redirect(withQuery(redirect, {{u"error"_s, u"access_denied"_s},
                                                           {u"error_code"_s, u"otp_expired"_s},
                                                           {u"error_description"_s,
                                                            u"Email link is invalid or has expired"_s}}));
    };
    if (tokenType.isEmpty() || token.isEmpty())
        return refused();

    return m_database.run([&](PgConnection &connection, const SchemaCache &) {
        return inTransaction(connection, [&]() -> HttpResponse {
            // Deleting and reading in one statement makes a link work once: of two simultaneous
            // requests one gets the row and the other none. A link older than 24 hours is deleted
            // as well before it is refused.
            const PgResult found = connection.exec(
                u"DELETE FROM auth.one_time_tokens WHERE token_hash = $1 AND token_type = $2 "
                u"RETURNING user_id::text, flow_state_id::text, created_at < now() - interval '24 hours'"_s,
                {hashOf(token), tokenType.toUtf8()});
            if (found.rowCount() == 0 || found.text(0, 2) == u"t")
                return refused();
            const QString userId = found.text(0, 0);
            // A reset link confirms the address too, since it arrived there by mail. coalesce
            // keeps the time of the first confirmation.
            connection.exec(u"UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), "
                            u"updated_at = now() WHERE id = $1::uuid"_s,
                            {userId.toUtf8()});
            HttpResponse answer;
            if (!found.isNull(0, 1)) {
                // A link of the PKCE flow leads to the user's newest flow of its kind, as the hosted
                // service finds it by user: a later request whose mail was refused made a newer one.
                const PgResult newest = connection.exec(
                    u"SELECT id::text FROM auth.flow_state WHERE user_id = $1::uuid AND authentication_method = $2 "
                    u"ORDER BY created_at DESC LIMIT 1"_s,
                    {userId.toUtf8(), tokenType == u"confirmation" ? QByteArray("email/signup") : QByteArray("recovery")});
                // The flow named by the token is the fallback when the query finds none. The
                // chosen row receives the code, and its challenge is the one that token later
                // checks the verifier against.
                const QByteArray flowId = newest.rowCount() > 0 ? newest.bytes(0, 0) : found.bytes(0, 1);
                const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
                connection.exec(u"UPDATE auth.flow_state SET auth_code = $2, auth_code_issued_at = now() WHERE id = $1::uuid"_s,
                                {flowId, code.toUtf8()});
                answer = HttpResponse::redirect(withQuery(redirect, {{u"code"_s, code}}));
            } else {
                // Without a challenge no code is handed out: the address is confirmed, and a
                // session needs a sign-in with the password.
                answer = HttpResponse::redirect(redirect.toEncoded());
            }
            answer.note = u"user "_s + userId;
            return answer;
        });
    });
}

HttpResponse AuthService::user(const HttpRequest &request) const
{
    HttpResponse refusal;
    const auto bearer = bearerOf(request, m_jwtSecret, &refusal);
    if (!bearer)
        return refusal;
    return m_database.run([&](PgConnection &connection, const SchemaCache &) {
        // An access token can still verify after a logout; the join refuses it once its session
        // row is gone. The ids are compared as text, so a claim that is no UUID finds no row
        // instead of raising a cast error.
        const PgResult found = connection.exec(
            u"SELECT auth.user_json(u)::text FROM auth.users u JOIN auth.sessions s ON s.user_id = u.id "
            u"WHERE s.id::text = $1 AND u.id::text = $2"_s,
            {bearer->sessionId.toUtf8(), bearer->userId.toUtf8()});
        if (found.rowCount() == 0)
            return authError(403, "session_not_found", u"Session from session_id claim in JWT does not exist"_s);
        HttpResponse answer = HttpResponse::json(200, found.bytes(0, 0));
        answer.note = u"user "_s + bearer->userId;
        return answer;
    });
}

HttpResponse AuthService::updateUser(const HttpRequest &request) const
{
    HttpResponse refusal;
    const auto bearer = bearerOf(request, m_jwtSecret, &refusal);
    if (!bearer)
        return refusal;
    const auto body = bodyObject(request, &refusal);
    if (!body)
        return refusal;
    // Goes by the presence of the key, so that an empty password or a number is refused as too
    // weak instead of being ignored.
    const bool changesPassword = body->contains("password");
    const QString password = stringField(*body, "password");
    if (changesPassword) {
        if (auto weak = checkPassword(password))
            return *weak;
    }
    const auto data = body->find("data");
    const bool changesData = data != body->end() && data->is_object();
    const QString email = normalizedEmail(stringField(*body, "email"));

    return m_database.run([&](PgConnection &connection, const SchemaCache &) {
        return inTransaction(connection, [&]() -> HttpResponse {
            // One query proves that the session exists and tells whether the new password equals
            // the old one. OF u limits the lock to the user's row. Without a password in the body
            // the second column is not read.
            const PgResult found = connection.exec(
                u"SELECT u.email, u.encrypted_password = extensions.crypt($3, u.encrypted_password) FROM auth.users u "
                u"JOIN auth.sessions s ON s.user_id = u.id WHERE s.id::text = $1 AND u.id::text = $2 FOR UPDATE OF u"_s,
                {bearer->sessionId.toUtf8(), bearer->userId.toUtf8(), password.toUtf8()});
            if (found.rowCount() == 0)
                return authError(403, "session_not_found", u"Session from session_id claim in JWT does not exist"_s);
            // Sending the current address along is accepted, in capitals too. The test stands
            // before the updates, so a refused request changes nothing.
            if (!email.isEmpty() && email != found.text(0, 0).toLower())
                return authError(400, "validation_failed", u"The local stand-in does not change e-mail addresses"_s);
            if (changesPassword) {
                if (found.text(0, 1) == u"t")
                    return authError(422, "same_password", u"New password should be different from the old password."_s);
                connection.exec(u"UPDATE auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf')), "
                                u"updated_at = now() WHERE id = $1::uuid"_s,
                                {bearer->userId.toUtf8(), password.toUtf8()});
                // A new password ends every other session of the user.
                connection.exec(u"DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id::text <> $2"_s,
                                {bearer->userId.toUtf8(), bearer->sessionId.toUtf8()});
            }
            // The || operator merges top-level keys: {"a":1,"b":2} with {"b":3} gives
            // {"a":1,"b":3}. Keys that are left out stay, and a nested object is replaced as a
            // whole.
            if (changesData)
                connection.exec(u"UPDATE auth.users SET raw_user_meta_data = raw_user_meta_data || $2::jsonb, "
                                u"updated_at = now() WHERE id = $1::uuid"_s,
                                {bearer->userId.toUtf8(), QByteArray::fromStdString(data->dump())});
            const PgResult user = connection.exec(u"SELECT auth.user_json(u)::text FROM auth.users u WHERE id = $1::uuid"_s,
                                                  {bearer->userId.toUtf8()});
            HttpResponse answer = HttpResponse::json(200, user.bytes(0, 0));
            answer.note = u"user "_s + bearer->userId;
            return answer;
        });
    });
}

HttpResponse AuthService::logout(const HttpRequest &request) const
{
    HttpResponse refusal;
    const auto bearer = bearerOf(request, m_jwtSecret, &refusal);
    if (!bearer)
        return refusal;
    const QString scope = request.queryItem(u"scope");
    // Each of the three statements names both $1 and $2, because the one call below binds two
    // values and PostgreSQL refuses a count that differs from the statement's. The global one has
    // no use for the session id, so it only tests it for null, which always holds here.
    QString sql;
    if (scope.isEmpty() || scope == u"local")
        sql = u"DELETE FROM auth.sessions WHERE id::text = $2 AND user_id::text = $1"_s;
    else if (scope == u"global")
        sql = u"DELETE FROM auth.sessions WHERE user_id::text = $1 AND $2::text IS NOT NULL"_s;
    else if (scope == u"others")
        sql = u"DELETE FROM auth.sessions WHERE user_id::text = $1 AND id::text <> $2"_s;
    else
        return authError(400, "validation_failed", u"Unsupported logout scope \"%1\""_s.arg(scope));
    // A single statement needs no explicit transaction. Deleting no row is no error, so a second
    // logout with a token that still verifies gives the same 204. The returned 0 is not used.
    m_database.run([&](PgConnection &connection, const SchemaCache &) {
        connection.exec(sql, {bearer->userId.toUtf8(), bearer->sessionId.toUtf8()});
        return 0;
    });
    HttpResponse answer = HttpResponse::empty(204);
    answer.note = u"user "_s + bearer->userId;
    return answer;
}

// An empty `email` selects the mails to everyone. Otherwise the address is normalized as the
// recipients were when they were stored. The order by id puts the oldest mail first.
QList<MailMessage> AuthService::mailbox(const QString &email) const
{
    return m_database.run([&](PgConnection &connection, const SchemaCache &) {
        const PgResult rows = connection.exec(
            u"SELECT recipient, kind, link, auth.iso(sent_at) FROM auth.mailbox "
            u"WHERE $1 = '' OR recipient = $1 ORDER BY id"_s,
            {normalizedEmail(email).toUtf8()});
        QList<MailMessage> mails;
        for (int row = 0; row < rows.rowCount(); ++row)
            mails.append({rows.text(row, 0), rows.text(row, 1), QUrl::fromEncoded(rows.bytes(row, 2)),
                          QDateTime::fromString(rows.text(row, 3), Qt::ISODateWithMs)});
        return mails;
    });
}

// Makes an account without sending a mail or opening a session, and gives its id. It is no request
// handler and reports by exception: std::runtime_error for a malformed address, while a PgError
// from the insert is not turned into an answer here.
QString AuthService::createUser(const QString &email, const QString &password, bool confirmed) const
{
    const QString address = normalizedEmail(email);
    if (!isValidEmail(address))
        throw std::runtime_error("invalid e-mail address");
    return m_database.run([&](PgConnection &connection, const SchemaCache &) {
        // CASE without ELSE gives null for an unconfirmed account, and the password grant then
        // answers email_not_confirmed until the address is confirmed.
        const PgResult created = connection.exec(
            u"INSERT INTO auth.users (email, encrypted_password, email_confirmed_at) "
            u"VALUES ($1, extensions.crypt($2, extensions.gen_salt('bf')), CASE WHEN $3 THEN now() END) "
            u"RETURNING id::text"_s,
            {address.toUtf8(), password.toUtf8(), confirmed ? QByteArray("true") : QByteArray("false")});
        return created.text(0, 0);
    });
}

} // namespace velumo::standin
