/*
 * Keeps one signed-in session and guards it against overlapping work. An operation sends a call
 * built by the auth_request functions, parses the answer and hands a new session to setSession,
 * which replaces the one in memory, sets the refresh timer, rewrites the secret store and then
 * signals the change; dropSession is the mirror image. Both raise m_generation, so that a refresh
 * answer belonging to a former session is thrown away. Code after a suspension may find the
 * session replaced or the client destroyed, which is why m_session is tested again and Alive is
 * consulted before members are touched.
 */
#include "auth/auth_client.h"

#include "auth/auth_request.h"
#include "auth/pkce.h"
#include "auth/pkce_file_storage.h"
#include "backend/database_backend_supabase.h"
#include "model/json_depth.h"
#include "platform/async.h"
#include "platform/log.h"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Pause before the timer tries again after a refresh that failed for a passing reason, such as a
// lost connection; the session is kept meanwhile.
constexpr auto kRetryAfterFailure = 10s;
constexpr qint64 kRefreshLeadS = 60;

qint64 nowS()
{
    return QDateTime::currentSecsSinceEpoch();
}

Failure notLoggedIn()
{
    return Failure{FailureKind::Unauthorized, 0, u"Not logged in."_s};
}

QString secretName()
{
    return QString::fromLatin1(AuthClient::kSessionSecretName);
}

/** The timer's refresh: nobody waits for it, so it writes its own error line. */
QCoro::Task<> refreshInBackground(QPointer<AuthClient> client)
{
    if (!client)
        co_return;
    const auto result = co_await client->refreshSession();
    if (!result.ok())
        appLogger()->error("AuthClient - refreshSession: {}", result.failure().detail);
}

// Function-local static, so the slot exists from its first use and its content is destroyed at
// exit. authClient, setAuthClient and the test reset all go through it.
std::unique_ptr<AuthClient> &instanceSlot()
{
    static std::unique_ptr<AuthClient> instance;
    return instance;
}

} // namespace

// One refresh under way, shared by the call that runs it and those that wait for it. `result` must
// be filled before `done` fires, because the waiters dereference it without a check.
struct AuthClient::PendingRefresh {
    OneShot done;
    std::optional<Result<AuthSession>> result;
};

AuthClient::AuthClient(BackendClient &backend, std::function<PkceFileStorage *()> pkce,
                       std::unique_ptr<SecretStore> secrets, QObject *parent)
    : QObject(parent), m_backend(backend), m_pkce(std::move(pkce)), m_secrets(std::move(secrets))
{
    // Checked before the backend learns of this object, so a constructor that throws leaves no
    // dangling token source behind.
    if (!m_secrets)
        throw std::logic_error("AuthClient needs a secret store");
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AuthClient::onRefreshTimer);
    m_backend.setAccessTokenSource(this);
}

AuthClient::~AuthClient()
{
    // Unregisters only itself: if another source has been set on the backend since, that one
    // stays.
    if (m_backend.accessTokenSource() == this)
        m_backend.setAccessTokenSource(nullptr);
}

QString AuthClient::currentSessionJson() const
{
    return m_session ? sessionJsonText(*m_session) : QString();
}

// ---- sign-in, sign-up, reset, exchange, update ------------------------------------------------------

QCoro::Task<Result<AuthSession>> AuthClient::signInWithPassword(QString email, QString password)
{
    HttpCall call = buildPasswordSignIn(m_backend.config(), email, password);
    const auto answer = co_await m_backend.send(std::move(call));
    if (!answer.ok())
        co_return answer.failure();
    if (answer.value().status >= 300)
        co_return authFailure(answer.value());
    auto session = parseSession(answer.value().body, nowS());
    if (!session.ok())
        co_return session.failure();
    // Awaited, so the attempt to store the session has ended and sessionChanged has been emitted
    // before the caller gets its result.
    co_await setSession(session.value());
    co_return session;
}

// Makes a fresh verifier and stores it before the caller sends anything; a storage failure, thrown
// or by absence, becomes a Failure, so no mail is requested whose code could not be exchanged
// later. Sign-up and password reset use the same key, the one exchangeCodeForSession reads.
QCoro::Task<Result<QString>> AuthClient::writeNewVerifier()
{
    PkceFileStorage *storage = m_pkce ? m_pkce() : nullptr;
    if (!storage)
        co_return Failure{FailureKind::Invalid, 0, u"no code-verifier storage is open"_s};
    const QString verifier = newCodeVerifier();
    try {
        const QString key = QString::fromLatin1(PkceFileStorage::kVerifierKey);
        co_await storage->write(key, verifier);
    } catch (const std::exception &error) {
        co_return Failure{FailureKind::Invalid, 0,
                          u"the code verifier cannot be stored: "_s + QString::fromUtf8(error.what())};
    }
    co_return verifier;
}

QCoro::Task<Result<std::optional<AuthUser>>> AuthClient::signUp(QString email, QString password, QString redirectTo,
                                                                 Json profile)
{
    const auto verifier = co_await writeNewVerifier();
    if (!verifier.ok())
        co_return verifier.failure();
    // Only the challenge derived from the verifier goes out here; the verifier itself is sent by
    // the later code exchange.
    HttpCall call = buildSignUp(m_backend.config(), email, password, redirectTo, codeChallenge(verifier.value()), profile);
    const auto answer = co_await m_backend.send(std::move(call));
    if (!answer.ok())
        co_return answer.failure();
    if (answer.value().status >= 300)
        co_return authFailure(answer.value());
    const QByteArray &body = answer.value().body;
    auto json = parseJsonOrDiscard(body);
    if (!json.is_object())
        co_return Failure{FailureKind::Parse, 0, u"the sign-up answer is not a JSON object"_s};
    if (json.contains("access_token")) {
        // A service that confirms addresses itself signs the new user in at once.
        auto session = sessionFromJson(std::move(json), nowS());
        if (!session.ok())
            co_return session.failure();
        co_await setSession(session.value());
        co_return std::optional<AuthUser>(session.value().user);
    }
    // Without an access token there is no session yet: the user has to follow the mailed link
    // first. The current session, if there is one, is left as it is.
    co_return userFromJson(json);
}

QCoro::Task<Result<Done>> AuthClient::resetPasswordForEmail(QString email, QString redirectTo)
{
    const auto verifier = co_await writeNewVerifier();
    if (!verifier.ok())
        co_return verifier.failure();
    HttpCall call = buildPasswordRecovery(m_backend.config(), email, redirectTo, codeChallenge(verifier.value()));
    const auto answer = co_await m_backend.send(std::move(call));
    if (!answer.ok())
        co_return answer.failure();
    if (answer.value().status >= 300)
        co_return authFailure(answer.value());
    co_return Done{};
}

QCoro::Task<Result<AuthSession>> AuthClient::exchangeCodeForSession(QString code)
{
    PkceFileStorage *storage = m_pkce ? m_pkce() : nullptr;
    // A missing storage, a missing verifier and an empty one all end the same way, before any
    // request is sent.
    const std::optional<QString> verifier =
        storage ? storage->read(QString::fromLatin1(PkceFileStorage::kVerifierKey)) : std::nullopt;
    if (!verifier || verifier->isEmpty())
        co_return Failure{FailureKind::Invalid, 0, u"Code verifier could not be found"_s};
    HttpCall call = buildCodeExchange(m_backend.config(), code, *verifier);
    const auto answer = co_await m_backend.send(std::move(call));
    if (!answer.ok())
        co_return answer.failure();
    // A refused code leaves the verifier in place: the right link of the same flow still works.
    if (answer.value().status >= 300)
        co_return authFailure(answer.value());
    auto session = parseSession(answer.value().body, nowS());
    if (!session.ok())
        co_return session.failure();
    co_await setSession(session.value());
    // The session is already in place, so a verifier that cannot be removed is only logged and the
    // exchange still counts as a success. The storage is asked for again because the pointer
    // fetched at the start may be outdated after the awaits.
    try {
        if (PkceFileStorage *current = m_pkce ? m_pkce() : nullptr) {
            const QString key = QString::fromLatin1(PkceFileStorage::kVerifierKey);
            co_await current->remove(key);
        }
    } catch (const std::exception &error) {
        appLogger()->error("AuthClient - exchangeCodeForSession: {}", QString::fromUtf8(error.what()));
    }
    co_return session;
}

QCoro::Task<Result<std::optional<AuthUser>>> AuthClient::updatePassword(QString password)
{
    if (!m_session)
        co_return notLoggedIn();
    // May refresh the session, and a refused refresh ends it; hence the second look at m_session
    // before the token is used.
    const QString token = co_await accessTokenForRequest();
    if (!m_session)
        co_return notLoggedIn();
    HttpCall call = buildPasswordUpdate(m_backend.config(), token, password);
    const auto answer = co_await m_backend.send(std::move(call));
    if (!answer.ok())
        co_return answer.failure();
    if (answer.value().status >= 300)
        co_return authFailure(answer.value());
    const QByteArray &body = answer.value().body;
    const auto json = parseJsonOrDiscard(body);
    const auto user = userFromJson(json);
    // Another user may have signed in while the request ran; the answer is then returned but not
    // written into that user's session.
    if (user && m_session && m_session->user.id == user->id) {
        // The parsed user and its JSON copy are changed together so that they agree. The
        // generation stays as it is because the tokens did not change, so a refresh under way may
        // still deliver its answer.
        m_session->user = *user;
        m_session->json["user"] = user->json;
        co_await storeSession();
        Q_EMIT sessionChanged();
    }
    co_return user;
}

// ---- recovery and sign-out ----------------------------------------------------------------------

QCoro::Task<Result<AuthSession>> AuthClient::recoverSession(QString sessionJson)
{
    auto parsed = parseSession(sessionJson.toUtf8(), nowS());
    if (!parsed.ok()) {
        // Text that cannot be parsed will not improve, so the stored copy goes too, along with a
        // pending verifier.
        co_await dropSession(true);
        co_return parsed.failure();
    }
    // Uses the same 30-second margin as accessTokenForRequest: a token with ten minutes left is
    // taken as it is, one with 10 seconds left is refreshed first.
    if (!parsed.value().expiresWithin(nowS(), kExpiryMarginS)) {
        co_await setSession(parsed.value());
        co_return parsed;
    }
    // Expired: hold it only for the refresh, which replaces it (and stores the new one) on success.
    ++m_generation;
    m_session = parsed.value();
    // The timer may still be set for the session just replaced.
    m_refreshTimer.stop();
    const auto refreshed = co_await refreshSession();
    if (refreshed.ok())
        co_return refreshed;
    if (isTransient(refreshed.failure())) {
        // The refresh token may still be good: leave the stored copy for the next start.
        ++m_generation;
        m_session.reset();
        // runRefresh has just set the retry timer for this failure; with no session held there is
        // nothing left to retry.
        m_refreshTimer.stop();
        Q_EMIT sessionChanged();
    } else {
        // After a refusal runRefresh has dropped the session but kept the code verifier; this call
        // removes the verifier as well.
        co_await dropSession(true);
    }
    co_return refreshed.failure();
}

QCoro::Task<Result<std::optional<AuthSession>>> AuthClient::restoreStoredSession()
{
    const QString name = secretName();
    const auto stored = co_await m_secrets->read(name);
    if (!stored.ok())
        co_return stored.failure();
    // Nothing stored is a normal start, given as a success without a session, so that callers can
    // tell it from a store that could not be read.
    if (!stored.value() || stored.value()->isEmpty())
        co_return std::optional<AuthSession>();
    const auto recovered = co_await recoverSession(*stored.value());
    if (!recovered.ok())
        co_return recovered.failure();
    co_return std::optional<AuthSession>(recovered.value());
}

QCoro::Task<Result<Done>> AuthClient::signOut()
{
    Result<Done> service = Done{};
    // Even without a session the stored copy and a pending verifier are cleared, and the result is
    // a success because the service has nothing to end.
    if (!m_session) {
        co_await dropSession(true);
        co_return service;
    }
    // Must come before dropSession, which clears the session the token is taken from.
    const QString token = co_await accessTokenForRequest();
    // Forgotten here before the service is told: no request that starts from now on carries the
    // session's token, which the tables would take until it expires.
    const Alive alive(this);
    co_await dropSession(true);
    // The token is empty when the session ended during the refresh, for instance because the
    // service refused it; no call is made then, and the sign-out counts as done.
    if (!alive || token.isEmpty())
        co_return service;
    HttpCall call = buildSignOut(m_backend.config(), token);
    const auto answer = co_await m_backend.send(std::move(call));
    if (!answer.ok())
        service = answer.failure();
    else if (answer.value().status >= 300 && answer.value().status != 401 && answer.value().status != 403 &&
             answer.value().status != 404)
        service = authFailure(answer.value()); // 401/403/404: the service holds no such session any more
    co_return service;
}

// ---- refresh ----------------------------------------------------------------------------------------

QCoro::Task<QString> AuthClient::accessTokenForRequest()
{
    if (!m_session)
        co_return QString();
    if (!m_session->expiresWithin(nowS(), kExpiryMarginS))
        co_return QString(m_session->accessToken); // a copy: QCoro would move out of a named lvalue
    // Copied before the await: it serves as the answer if the client is destroyed meanwhile, and
    // afterwards shows whether the session's token has changed.
    const QString stale = m_session->accessToken;
    const Alive alive(this);
    const auto refreshed = co_await refreshSession();
    if (!alive)
        co_return stale;
    if (refreshed.ok())
        co_return QString(refreshed.value().accessToken);
    // The session ended meanwhile (a log-out, or the service refused the refresh): nothing of it is
    // used any more. Its access token would still open the tables until it expires.
    if (!m_session)
        co_return QString();
    // A sign-in during the refresh brought a session of its own.
    if (m_session->accessToken != stale || !m_session->expiresWithin(nowS(), kExpiryMarginS))
        co_return QString(m_session->accessToken);
    // The refresh did not come through (the service cannot be reached): the request goes out with the
    // session's token, and an expired one is refused, which the operation reports; sending it
    // without any user would hide the failure.
    co_return stale;
}

QCoro::Task<Result<AuthSession>> AuthClient::refreshSession()
{
    if (m_refreshing) {
        // An own shared pointer, since m_refreshing is reset before the waiters wake and the
        // record has to outlive that.
        const auto pending = m_refreshing;
        co_await pending->done.wait();
        co_return Result<AuthSession>(*pending->result); // a copy: every waiter gets the result
    }
    const auto pending = std::make_shared<PendingRefresh>();
    // Set before the first suspension, so that a call arriving while the request runs joins it. A
    // second request would send the same single-use refresh token again.
    m_refreshing = pending;
    const Alive alive(this);
    auto result = co_await runRefresh();
    // Cleared before `done` fires: a woken waiter that asks for another refresh then starts a new
    // one instead of joining the finished one.
    if (alive && m_refreshing == pending)
        m_refreshing.reset();
    // Result first, then the signal. Both work on the local record, so waiters are released even
    // when the client has gone.
    pending->result = result;
    pending->done.fire();
    co_return result;
}

QCoro::Task<Result<AuthSession>> AuthClient::runRefresh()
{
    if (!m_session)
        co_return notLoggedIn();
    // Remembers which session the request belongs to. If it starts at generation 4 and a sign-out
    // raises the count to 5, the answer no longer matches and is discarded, so it cannot bring the
    // ended session back.
    const quint64 generation = m_generation;
    const Alive alive(this);
    HttpCall call = buildRefresh(m_backend.config(), m_session->refreshToken);
    const auto answer = co_await m_backend.send(std::move(call));
    if (!alive)
        co_return Failure{FailureKind::Invalid, 0, u"the client has ended"_s};
    if (generation != m_generation || !m_session)
        co_return Failure{FailureKind::Invalid, 0, u"the session changed while it was refreshed"_s};
    Failure failure;
    if (!answer.ok()) {
        failure = answer.failure();
    } else if (answer.value().status >= 300) {
        failure = authFailure(answer.value());
    } else {
        auto session = parseSession(answer.value().body, nowS());
        if (session.ok()) {
            co_await setSession(session.value());
            co_return session;
        }
        failure = session.failure(); // the old refresh token is spent all the same
    }
    // A passing failure keeps the session and sets the single-shot timer for another try. Any
    // other failure ends the session, but keeps the code verifier, so a sign-up or reset link
    // still on its way can be exchanged.
    if (isTransient(failure)) {
        m_refreshTimer.start(kRetryAfterFailure);
    } else {
        co_await dropSession(false);
    }
    co_return failure;
}

void AuthClient::scheduleRefresh()
{
    if (!m_session) {
        m_refreshTimer.stop();
        return;
    }
    // Ahead of the expiry by a minute, or by half the lifetime of a short-lived token.
    const qint64 lead = std::min(kRefreshLeadS, std::max<qint64>(m_session->expiresIn, 0) / 2);
    // A token issued now for 3600 s gets a lead of 60 s and is refreshed after 3540 s; one for 40
    // s gets a lead of 20 s and is refreshed after 20 s. The lower bound of 1 s covers a session
    // already past its expiry, and the upper bound means a refresh at least daily for longer-lived
    // tokens.
    const qint64 delayS = std::clamp<qint64>(m_session->expiresAt - lead - nowS(), 1, 24 * 3600);
    m_refreshTimer.start(std::chrono::seconds(delayS));
}

void AuthClient::onRefreshTimer()
{
    if (!m_session)
        return;
    fireAndForget(refreshInBackground(QPointer<AuthClient>(this)));
}

// ---- session state --------------------------------------------------------------------------------

QCoro::Task<> AuthClient::setSession(AuthSession session)
{
    // Generation, session and timer change before the first suspension, so other code never sees a
    // new session with the old count. The signal comes after the store, so listeners run once the
    // attempt to save it has ended.
    ++m_generation;
    m_session = std::move(session);
    scheduleRefresh();
    const Alive alive(this);
    co_await storeSession();
    if (alive)
        Q_EMIT sessionChanged();
}

// Forgets the session in memory at once, then removes the stored copy; storeSession does the
// removal because m_session is already empty. `removePkceVerifier` is false only for a refused
// refresh.
QCoro::Task<> AuthClient::dropSession(bool removePkceVerifier)
{
    ++m_generation;
    m_session.reset();
    m_refreshTimer.stop();
    const Alive alive(this);
    co_await storeSession();
    if (!alive)
        co_return;
    if (removePkceVerifier) {
        try {
            if (PkceFileStorage *storage = m_pkce ? m_pkce() : nullptr) {
                const QString key = QString::fromLatin1(PkceFileStorage::kVerifierKey);
                co_await storage->remove(key);
            }
        } catch (const std::exception &error) {
            appLogger()->error("AuthClient - signOut: {}", QString::fromUtf8(error.what()));
        }
    }
    if (alive)
        Q_EMIT sessionChanged();
}

// Makes the secret store follow memory: a held session is written, no session removes the entry. A
// failure is only logged, so the session goes on working for this run. After the await no member
// is touched, so the client may be gone by then.
QCoro::Task<> AuthClient::storeSession()
{
    Result<Done> stored = Done{};
    const QString name = secretName();
    if (m_session) {
        const QString sessionJson = currentSessionJson();
        stored = co_await m_secrets->write(name, sessionJson);
    } else {
        stored = co_await m_secrets->remove(name);
    }
    if (!stored.ok())
        appLogger()->error("AuthClient - storeSession: {}", stored.failure().detail);
}

// ---- the single client ----------------------------------------------------------------------------

AuthClient &authClient()
{
    // The backend first: created earlier, it is destroyed later at exit, after the client that uses it.
    DatabaseBackendSupabase &backend = databaseBackend();
    auto &slot = instanceSlot();
    if (!slot)
        slot = std::make_unique<AuthClient>(
            *backend.client, [] { return pkceStorage(); }, makeSecretStore());
    return *slot;
}

void setAuthClient(std::unique_ptr<AuthClient> client)
{
    // Refuses to replace a client, since references handed out by authClient() would be left
    // dangling.
    if (instanceSlot())
        throw std::logic_error("authClient exists already");
    instanceSlot() = std::move(client);
}

void resetAuthClientForTests()
{
    // The destructor takes the client off the backend, so the backend must still exist here. The
    // next authClient() call creates a new client.
    instanceSlot().reset();
}

} // namespace velumo
