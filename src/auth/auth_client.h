#pragma once

#include "auth/auth_session.h"
#include "backend/backend_client.h"
#include "platform/http_call.h"
#include "platform/secret_store.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace velumo {

class PkceFileStorage;

/** The authentication side of the backend client: password sign-in, PKCE sign-up and password
 *  reset, code exchange, password update, session recovery, automatic refresh and sign-out.
 *
 *  It holds at most one session. Every change of the session (sign-in, exchange, refresh, password
 *  update, recovery) rewrites it at once in the secret store under "supabaseSession" — refresh
 *  tokens are single-use, so an older stored copy would be spent — and sign-out, or a session the
 *  service refuses, removes it there. The session text never goes to the preferences or a log.
 *
 *  It is the access-token source of the backend client: REST requests carry the session's access
 *  token, refreshed first when it is about to expire. A timer refreshes it ahead of its expiry as
 *  well; concurrent refreshes share one request. The operations return failures and log nothing;
 *  only the background refresh and the secret store write their own lines ("AuthClient - …"). */
class AuthClient final : public QObject, public AccessTokenSource {
    Q_OBJECT
public:
    /** The name of the session in the secret store. */
    static constexpr const char *kSessionSecretName = "supabaseSession";
    /** An access token this close to its expiry is refreshed before a request uses it. */
    static constexpr qint64 kExpiryMarginS = 30;

    /** Registers itself as the access-token source of `backend`, which must outlive it. `pkce` gives
     *  the code-verifier storage at the moment it is needed (null: sign-up, reset and exchange fail). */
    AuthClient(BackendClient &backend, std::function<PkceFileStorage *()> pkce, std::unique_ptr<SecretStore> secrets,
               QObject *parent = nullptr);
    ~AuthClient() override;

    /** Signs in; on success the new session replaces any former one. */
    [[nodiscard]] QCoro::Task<Result<AuthSession>> signInWithPassword(QString email, QString password);
    /** Creates an account; the service mails a link that leads to `redirectTo` with a code, and keeps
     *  `profile` (a JSON object, or nothing) as the account's user metadata. The new code verifier is
     *  written to the code-verifier storage first. Gives the new user, or nothing when the answer
     *  carries none. */
    [[nodiscard]] QCoro::Task<Result<std::optional<AuthUser>>> signUp(QString email, QString password,
                                                                      QString redirectTo, Json profile = {});
    /** Asks the service to mail a password-reset link leading to `redirectTo` with a code. */
    [[nodiscard]] QCoro::Task<Result<Done>> resetPasswordForEmail(QString email, QString redirectTo);
    /** Exchanges a redirect code, with the stored code verifier, for a session, which becomes the
     *  current one; the verifier is removed after a successful exchange. */
    [[nodiscard]] QCoro::Task<Result<AuthSession>> exchangeCodeForSession(QString code);
    /** Sets the password of the current session's user; gives the user, or nothing when the answer
     *  carries none. Fails with "Not logged in." without a session. */
    [[nodiscard]] QCoro::Task<Result<std::optional<AuthUser>>> updatePassword(QString password);
    /** Takes a session from its JSON text, refreshing it first when its access token has expired.
     *  When the text is unusable or the service refuses the refresh, the client holds no session, the
     *  stored one is removed and so is a pending code verifier. */
    [[nodiscard]] QCoro::Task<Result<AuthSession>> recoverSession(QString sessionJson);
    /** Recovers the session kept in the secret store: nothing when none (or empty text) is stored.
     *  A network failure leaves the stored session in place for the next attempt. */
    [[nodiscard]] QCoro::Task<Result<std::optional<AuthSession>>> restoreStoredSession();
    /** Ends the session: drops it here (and the stored copy and a pending code verifier) before it
     *  tells the service with its last access token (an expired one is refreshed first, so that the
     *  service really ends it). The local end always happens; the result tells whether the service
     *  was reached. From the start of the sign-out no request carries the session's token: the
     *  hosted tables take an access token until it expires, whatever became of its session. */
    [[nodiscard]] QCoro::Task<Result<Done>> signOut();

    /** Renews the session with its refresh token; concurrent calls share one request. A refusal by
     *  the service ends the session; a network failure keeps it and tries again later. */
    [[nodiscard]] QCoro::Task<Result<AuthSession>> refreshSession();

    [[nodiscard]] const std::optional<AuthSession> &currentSession() const { return m_session; }
    /** The current session's JSON text; empty when there is none. A secret: never log it. */
    [[nodiscard]] QString currentSessionJson() const;

    /** The current session's access token (refreshed first when it is about to expire); empty when
     *  there is no session, also when the session ended while the refresh was awaited. */
    [[nodiscard]] QCoro::Task<QString> accessTokenForRequest() override;

Q_SIGNALS:
    /** The session was set, renewed or ended. */
    void sessionChanged();

private:
    struct PendingRefresh;

    [[nodiscard]] QCoro::Task<> setSession(AuthSession session);
    [[nodiscard]] QCoro::Task<> dropSession(bool removePkceVerifier);
    [[nodiscard]] QCoro::Task<> storeSession();
    [[nodiscard]] QCoro::Task<Result<AuthSession>> runRefresh();
    [[nodiscard]] QCoro::Task<Result<QString>> writeNewVerifier();
    void scheduleRefresh();
    void onRefreshTimer();

    BackendClient &m_backend;
    std::function<PkceFileStorage *()> m_pkce;
    std::unique_ptr<SecretStore> m_secrets;
    std::optional<AuthSession> m_session;
    quint64 m_generation = 0; ///< counts session changes, so a late refresh answer cannot undo one
    std::shared_ptr<PendingRefresh> m_refreshing;
    QTimer m_refreshTimer;
};

/** The single authentication client of the run, on `databaseBackend().client`, with `pkceStorage()`
 *  and the session secret store (`makeSecretStore()`); created on first use. */
[[nodiscard]] AuthClient &authClient();
/** Installs the single client before its first use (tests). Throws std::logic_error when one exists. */
void setAuthClient(std::unique_ptr<AuthClient> client);
/** Drops the single client (tests; before the backend it uses is dropped). */
void resetAuthClientForTests();

} // namespace velumo
