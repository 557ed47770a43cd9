/*
 * Runs AuthClient and BackendClient against the test fixture's service and compares three views of
 * a session: what the client holds, what its secret store holds and what the service accepts.
 * init() builds a new client, verifier storage and secret store for each test, while the fixture
 * is shared, so token lifetime, faults and request log are put back around the tests. Flows run
 * through sign-in, mailed codes, refresh, restore and sign-out, and are then checked in the
 * request log, by SQL or with a table read. Tokens and passwords are collected in m_seen on the
 * way, and cleanup() searches the log for them.
 */
#include "auth/auth_client.h"
#include "auth/pkce_file_storage.h"
#include "backend/backend_client.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>
#include <chrono>

using namespace velumo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// storedSessionEdgeCases_data() has a column of this type, to tell "no entry" from "an entry with
// no text".
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Nothing has to listen at these addresses: codeFromMail() reads the code out of the redirect's
// address.
const QString kCallback = u"http://localhost:3000/callback"_s;
const QString kResetCallback = u"http://localhost:3000/reset-callback"_s;

Test::BackendFixture &fixture()
{
    return Test::BackendFixture::instance();
}

// Counts since the last clearRequestLog(). Password sign-ins use the same path, so only the
// grant_type tells a refresh from them.
int refreshRequests()
{
    int count = 0;
    for (const auto &request : fixture().requestLog())
        if (request.path == u"/auth/v1/token"_s && request.queryItem(u"grant_type") == u"refresh_token"_s)
            ++count;
    return count;
}

/** Follows the link of the newest mail to `email` as a browser would, and gives the code of the
 *  redirect it answers with. */
QString codeFromMail(const QString &email, const QString &kind)
{
    const auto mails = fixture().mailbox(email);
    // The mailbox lists the oldest mail first, so walking backwards finds the newest one of the
    // wanted kind.
    for (auto it = mails.crbegin(); it != mails.crend(); ++it) {
        if (it->kind != kind)
            continue;
        Test::RawRequest request;
        // Keeps the query percent-encoded, so that special characters in the link's token reach
        // the service unchanged.
        request.path = it->link.path() + u'?' + it->link.query(QUrl::FullyEncoded);
        // A browser that follows a mail link knows nothing of the API key, so the request must
        // work without it.
        request.apiKey = false;
        const auto reply = fixture().send(request);
        const QUrl location = QUrl::fromEncoded(reply.header("location"));
        return QUrlQuery(location).queryItemValue(u"code"_s);
    }
    // No mail of this kind: callers get an empty code, and the exchange they try with it fails.
    return {};
}

/** The session text with its access token made to look expired. */
QString expired(const AuthSession &session)
{
    // Changes a copy, and only its expiry time. The tokens stay as issued, so what the service
    // makes of them depends on its own records.
    Json json = session.json;
    json["expires_at"] = QDateTime::currentSecsSinceEpoch() - 10;
    return QString::fromUtf8(toJsonText(json));
}

} // namespace

/** The authentication client against the stand-in's auth service. Every test checks at its end that
 *  no token it saw reached a log line. */
class AuthClientTest : public QObject {
    Q_OBJECT
private:
    // The order matters: members are destroyed from last to first, so the client goes before the
    // backend it refers to and the verifier storage its callback hands out.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PkceFileStorage> m_pkce;
    std::unique_ptr<BackendClient> m_backend;
    // Dangles as soon as m_auth is reset, so a test that builds a new client has to set it again.
    MemorySecretStore *m_secrets = nullptr; ///< owned by m_auth
    std::unique_ptr<AuthClient> m_auth;
    std::unique_ptr<Test::LogCapture> m_log;
    QStringList m_seen; ///< tokens and passwords that must never be logged

    // An empty optional means there is no entry at all; an entry with an empty text still gives a
    // value.
    [[nodiscard]] std::optional<QString> stored() const
    {
        const auto it = m_secrets->values().constFind(QString::fromLatin1(AuthClient::kSessionSecretName));
        return it == m_secrets->values().constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    // Refreshes and exchanges issue new tokens, so this has to be called again after each of them
    // or cleanup() will not look for the new ones.
    void remember(const AuthSession &session) { m_seen << session.accessToken << session.refreshToken; }
    AuthSession signIn(const Test::UserSession &user)
    {
        const auto session = Test::await(m_auth->signInWithPassword(user.email, user.password));
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // session; a failed sign-in ends the run instead.
        if (!session.ok())
            qFatal("sign-in failed: %s", qPrintable(session.failure().detail));
        remember(session.value());
        return session.value();
    }
    // The fixture signs the new account in itself. The account therefore has a session of its own
    // at the service, apart from any that m_auth opens later.
    Test::UserSession newUser(const QString &name)
    {
        const auto user = fixture().newUser(name);
        m_seen << user.password << user.accessToken << user.refreshToken;
        return user;
    }
    /** A REST request as the table operations send it; gives whether it ran as a signed-in user. */
    bool restRunsSignedIn()
    {
        // The service shows the rows of this table to signed-in users only. An anonymous read may
        // succeed with no rows, so success alone is not enough; a failed read counts as not signed
        // in.
        const auto rows = Test::await(m_backend->fetch(m_backend->from(u"apiKeys"_s).select(u"id"_s)));
        return rows.ok() && !rows.value().empty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        (void)fixture();
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_pkce = Test::await(PkceFileStorage::openAt(m_dir->filePath(u"supabase_pkce_storage.json"_s)));
        BackendConfig config;
        config.baseUrl = fixture().url();
        config.anonKey = fixture().anonKey();
        m_backend = std::make_unique<BackendClient>(config);
        auto secrets = std::make_unique<MemorySecretStore>();
        // Taken before the store is moved into the client on the lines below; afterwards the local
        // pointer is empty.
        m_secrets = secrets.get();
        m_auth = std::make_unique<AuthClient>(
            *m_backend, [this] { return m_pkce.get(); }, std::move(secrets));
        m_log = std::make_unique<Test::LogCapture>();
        // Assigning drops the secrets of the test before. The API key must stay out of the log as
        // well, so the list begins with it.
        m_seen = {fixture().anonKey()};
        // Tests shorten the lifetime on the shared service; a leftover value would make the tokens
        // of the next test expire early.
        fixture().backend().setAccessTokenLifetime(3600s);
        fixture().backend().server().clearFaults();
        fixture().clearRequestLog();
    }

    void cleanup()
    {
        // The client goes first because it refers to the backend. Both go before the log is read,
        // so lines written while they shut down are searched too.
        m_auth.reset();
        m_backend.reset();
        // Repeated here because a failed check leaves a test early, before its own lines that
        // restore the service.
        fixture().backend().setAccessTokenLifetime(3600s);
        fixture().backend().server().clearFaults();
        const QString log = m_log->lines().join(u'\n');
        // Each text contains the empty string, so an empty entry has to be skipped. The failure
        // message does not print the secret it found.
        for (const QString &secret : std::as_const(m_seen))
            QVERIFY2(secret.isEmpty() || !log.contains(secret), "a secret reached the log");
        m_log.reset();
    }

    void signInHoldsAndStoresTheSession()
    {
        const auto user = newUser(u"signin"_s);
        QVERIFY(!restRunsSignedIn()); // anonymous: the keys stay closed
        // Set up before the sign-in, so that the count of 1 below covers the whole of it.
        QSignalSpy changed(m_auth.get(), &AuthClient::sessionChanged);
        const AuthSession session = signIn(user);
        QCOMPARE(session.user.id, user.userId);
        QCOMPARE(session.user.email, user.email);
        QCOMPARE(changed.count(), 1);
        // Compares the full text, so the stored copy must match the held session in every field
        // and not only in its tokens.
        QCOMPARE(stored(), std::optional<QString>(m_auth->currentSessionJson()));
        QVERIFY(restRunsSignedIn());
    }

    void refusedSignInChangesNothing()
    {
        const auto user = newUser(u"refused"_s);
        // Signs in first, because only a client that already holds a session can show that a
        // refusal leaves it alone.
        signIn(user);
        const QString before = m_auth->currentSessionJson();
        const auto result = Test::await(m_auth->signInWithPassword(user.email, u"wrong password"_s));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().detail, u"HTTP 400 invalid_credentials: Invalid login credentials"_s);
        QCOMPARE(m_auth->currentSessionJson(), before);
        QCOMPARE(stored(), std::optional<QString>(before));
    }

    /** An answer longer than the authentication service ever sends is refused unread, and changes nothing. */
    void overlongAnswerIsRefused()
    {
        const auto user = newUser(u"overlong"_s);
        signIn(user);
        const QString before = m_auth->currentSessionJson();
        // One byte over the client's limit and with status 200, so the size is the only thing
        // wrong with this answer.
        fixture().backend().server().addFault(standin::Fault::withStatus(
            "POST", u"/auth/v1/token"_s, 200, QByteArray(int(BackendClient::kAuthLimits.maxAnswerBytes) + 1, ' ')));
        // Uses the right password, so that the refusal cannot come from the credentials.
        const auto result = Test::await(m_auth->signInWithPassword(user.email, user.password));
        fixture().backend().server().clearFaults();
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, FailureKind::TooLarge);
        QCOMPARE(m_auth->currentSessionJson(), before);
        QCOMPARE(stored(), std::optional<QString>(before));
    }

    void signUpMailLinkExchangeGiveASession()
    {
        // The database lives longer than one test, so the time in milliseconds gives an address
        // that has no account yet.
        const QString email = u"new-%1@velumo.test"_s.arg(QDateTime::currentMSecsSinceEpoch());
        m_seen << u"first-password"_s;
        const auto user = Test::await(m_auth->signUp(email, u"first-password"_s, kCallback));
        QVERIFY2(user.ok(), user.ok() ? "" : qPrintable(user.failure().detail));
        QVERIFY(user.value().has_value());
        QVERIFY(!m_auth->currentSession()); // nothing until the address is confirmed
        // signUp() has left a verifier here. The exchange needs it along with the mailed code, so
        // the code alone opens nothing.
        const auto verifier = m_pkce->read({});
        QVERIFY(verifier.has_value());
        m_seen << *verifier;

        const QString code = codeFromMail(email, u"signup"_s);
        QVERIFY(!code.isEmpty());
        const auto session = Test::await(m_auth->exchangeCodeForSession(code));
        QVERIFY2(session.ok(), session.ok() ? "" : qPrintable(session.failure().detail));
        remember(session.value());
        QCOMPARE(session.value().user.id, user.value()->id);
        QCOMPARE(stored(), std::optional<QString>(m_auth->currentSessionJson()));
        QVERIFY(!m_pkce->read({}).has_value()); // the verifier is spent

        // The code is single-use, and the client no longer holds a verifier for it.
        const auto again = Test::await(m_auth->exchangeCodeForSession(code));
        QVERIFY(!again.ok());
        // This message comes from the client's own look for a verifier. The spent code is
        // therefore turned down for that reason, not by an answer from the service.
        QCOMPARE(again.failure().detail, u"Code verifier could not be found"_s);
        // A failed exchange does not end the session that the first one opened.
        QCOMPARE(m_auth->currentSession()->accessToken, session.value().accessToken);
    }

    void refusedCodeKeepsTheVerifier()
    {
        const auto user = newUser(u"badcode"_s);
        QVERIFY(Test::await(m_auth->resetPasswordForEmail(user.email, kResetCallback)).ok());
        const auto verifier = m_pkce->read({});
        QVERIFY(verifier.has_value());
        m_seen << *verifier;
        const auto refused = Test::await(m_auth->exchangeCodeForSession(u"not-a-code"_s));
        QVERIFY(!refused.ok());
        // Accepts any client error: 400 / 100 and 404 / 100 both give 4.
        QCOMPARE(refused.failure().httpStatus / 100, 4);
        QCOMPARE(m_pkce->read({}), verifier); // the right link of the flow still works
        // Goes through only if the refused attempt left the verifier in place, since the service
        // needs it to match the code of this mail.
        QVERIFY(Test::await(m_auth->exchangeCodeForSession(codeFromMail(user.email, u"recovery"_s))).ok());
        remember(*m_auth->currentSession());
    }

    void passwordResetThenUpdate()
    {
        const auto user = newUser(u"reset"_s);
        QVERIFY(Test::await(m_auth->resetPasswordForEmail(user.email, kResetCallback)).ok());
        // The mailed code alone gives a full session for the account, without the old password;
        // updatePassword() below relies on that session.
        const auto session = Test::await(m_auth->exchangeCodeForSession(codeFromMail(user.email, u"recovery"_s)));
        QVERIFY(session.ok());
        remember(session.value());
        QCOMPARE(session.value().user.id, user.userId);

        m_seen << u"second-password"_s;
        const auto updated = Test::await(m_auth->updatePassword(u"second-password"_s));
        QVERIFY2(updated.ok(), updated.ok() ? "" : qPrintable(updated.failure().detail));
        QCOMPARE(updated.value()->id, user.userId);
        // Updating the password brings new user data, and the stored text has to follow the held
        // session.
        QCOMPARE(stored(), std::optional<QString>(m_auth->currentSessionJson()));

        // Both passwords are tried, since a service that accepted the new one but kept the old
        // would pass with only the second check.
        QVERIFY(!Test::await(m_auth->signInWithPassword(user.email, user.password)).ok());
        const auto withNew = Test::await(m_auth->signInWithPassword(user.email, u"second-password"_s));
        QVERIFY(withNew.ok());
        remember(withNew.value());
    }

    void passwordUpdateNeedsASession()
    {
        fixture().clearRequestLog();
        const auto result = Test::await(m_auth->updatePassword(u"whatever1"_s));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().detail, u"Not logged in."_s);
        // An empty log shows that the client refuses by itself, without asking the service.
        QVERIFY(fixture().requestLog().isEmpty());
    }

    void expiredTokenIsRefreshedOnceForConcurrentRequests()
    {
        const auto user = newUser(u"expired"_s);
        // With a lifetime of 0 seconds the token is expired as soon as it is issued, so the next
        // request has to refresh it first.
        fixture().backend().setAccessTokenLifetime(0s);
        const AuthSession first = signIn(user);
        // Restored before the refresh, so the renewed token lasts an hour and neither read needs a
        // second refresh.
        fixture().backend().setAccessTokenLifetime(3600s);
        fixture().clearRequestLog();

        // Two table requests at once: one refresh serves both.
        auto a = m_backend->fetch(m_backend->from(u"apiKeys"_s).select(u"id"_s));
        // Both reads are started before either is awaited; awaiting the first at once would let it
        // finish its refresh alone and show nothing about sharing.
        auto b = m_backend->fetch(m_backend->from(u"apiKeys"_s).select(u"id"_s));
        const auto rowsA = Test::await(std::move(a));
        const auto rowsB = Test::await(std::move(b));
        QVERIFY(rowsA.ok() && !rowsA.value().empty());
        QVERIFY(rowsB.ok() && !rowsB.value().empty());
        QCOMPARE(refreshRequests(), 1);

        const AuthSession renewed = *m_auth->currentSession();
        remember(renewed);
        // A refresh also replaces the refresh token, so a client that kept the old one would soon
        // hold a spent token.
        QVERIFY(renewed.refreshToken != first.refreshToken);
        // The renewed token lasts 3600 seconds; asking for more than 3000 leaves ten minutes for a
        // slow run.
        QVERIFY(renewed.expiresAt > QDateTime::currentSecsSinceEpoch() + 3000);
        QCOMPARE(stored(), std::optional<QString>(m_auth->currentSessionJson())); // the stored copy follows
    }

    void recoveredExpiredSessionIsRefreshedAndStored()
    {
        const auto user = newUser(u"recover"_s);
        const AuthSession session = signIn(user);
        // Taken before the client is destroyed; it plays the part of what an earlier run left
        // behind.
        const QString text = expired(session);
        m_auth.reset(); // a new start of the application
        auto secrets = std::make_unique<MemorySecretStore>();
        // The old store was destroyed with the old client, so the pointer has to move to the new
        // one before stored() is used again.
        m_secrets = secrets.get();
        m_auth = std::make_unique<AuthClient>(
            *m_backend, [this] { return m_pkce.get(); }, std::move(secrets));
        QVERIFY(Test::await(m_secrets->write(u"supabaseSession"_s, text)).ok());
        fixture().clearRequestLog();

        const auto restored = Test::await(m_auth->restoreStoredSession());
        QVERIFY2(restored.ok(), restored.ok() ? "" : qPrintable(restored.failure().detail));
        QVERIFY(restored.value().has_value());
        remember(*restored.value());
        QCOMPARE(restored.value()->user.email, user.email);
        QCOMPARE(refreshRequests(), 1);
        // The new refresh token shows that the session came from the service and was not just read
        // back from the stored text.
        QVERIFY(restored.value()->refreshToken != session.refreshToken);
        QCOMPARE(stored(), std::optional<QString>(m_auth->currentSessionJson()));
        QVERIFY(restRunsSignedIn());
    }

    void validStoredSessionIsTakenWithoutARequest()
    {
        const auto user = newUser(u"valid"_s);
        signIn(user);
        fixture().clearRequestLog();
        // The token still has most of its hour left, so the client can take the session as it
        // stands.
        const auto restored = Test::await(m_auth->recoverSession(m_auth->currentSessionJson()));
        QVERIFY(restored.ok());
        QVERIFY(fixture().requestLog().isEmpty());
    }

    void spentRefreshTokenIsTakenBackAsTheServiceDoes_data()
    {
        // With 1, the token of `first` is the parent of the current one. With 2 another token lies
        // between them, and only the time since it was spent decides.
        QTest::addColumn<int>("refreshes"); // how often the session was refreshed since `first`
        QTest::addColumn<bool>("late");     // the tokens were spent longer ago than the service's 10 s
        QTest::addColumn<bool>("recovered");

        // The parent of the current token: a client that did not keep its last refresh answer gets
        // the current token back, at any time.
        QTest::newRow("parent-of-the-current-token") << 1 << true << true;
        // Two refreshes in quick succession: the token is not the current one's parent, but it was
        // spent less than 10 seconds ago.
        QTest::newRow("older-token-within-the-interval") << 2 << false << true;
        QTest::newRow("older-token-after-the-interval") << 2 << true << false;
    }

    void spentRefreshTokenIsTakenBackAsTheServiceDoes()
    {
        QFETCH(int, refreshes);
        QFETCH(bool, late);
        QFETCH(bool, recovered);
        const auto user = newUser(u"spent"_s);
        const AuthSession first = signIn(user);
        for (int i = 0; i < refreshes; ++i) {
            QVERIFY(Test::await(m_auth->refreshSession()).ok()); // spends the token before
            remember(*m_auth->currentSession());
        }
        // Moves the spending 11 seconds into the past, just over the 10 second interval, so the
        // test does not have to wait.
        if (late)
            fixture().sqlExec(u"UPDATE auth.refresh_tokens SET revoked_at = revoked_at - interval '11 seconds' "
                              u"WHERE user_id = $1::uuid"_s,
                              {user.userId});
        // A verifier left over from an unfinished flow, so the refused case can show that it is
        // removed together with the session.
        Test::await(m_pkce->write(QString(), u"pending-verifier"_s));

        // The text is marked as expired, which forces a refresh with the refresh token of `first`,
        // although the client holds a newer session.
        const auto result = Test::await(m_auth->recoverSession(expired(first)));
        if (recovered) {
            QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.failure().detail));
            remember(result.value());
            QCOMPARE(result.value().user.id, user.userId);
            QCOMPARE(stored(), std::optional<QString>(m_auth->currentSessionJson()));
            QVERIFY(restRunsSignedIn());
            return;
        }
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().detail,
                 u"HTTP 400 refresh_token_already_used: Invalid Refresh Token: Already Used"_s);
        // A refusal by the service ends everything on this side: the held session, the stored
        // copy, the pending verifier and the signed-in table access.
        QVERIFY(!m_auth->currentSession());
        QCOMPARE(stored(), std::nullopt);
        QVERIFY(!m_pkce->read({}).has_value());
        QVERIFY(!restRunsSignedIn());
    }

    void noRequestCarriesTheTokenOfAnEndedSession_data()
    {
        QTest::addColumn<QString>("end");
        // The client signs out while a table read starts.
        QTest::newRow("sign-out") << u"sign-out"_s;
        // The read waits for a refresh of its token, which the service refuses (the session was ended
        // elsewhere): the token it had would still open the tables until it expires.
        QTest::newRow("refused-refresh") << u"refused-refresh"_s;
    }

    void noRequestCarriesTheTokenOfAnEndedSession()
    {
        QFETCH(QString, end);
        const auto user = newUser(u"ended"_s);
        if (end == u"refused-refresh"_s)
            fixture().backend().setAccessTokenLifetime(20s); // refreshed before each request, still valid
        signIn(user);
        fixture().backend().setAccessTokenLifetime(3600s);
        fixture().clearRequestLog();

        // Holds the running task, so that the read can start before the sign-out has finished. It
        // stays empty in the refused-refresh case.
        std::optional<QCoro::Task<Result<Done>>> signingOut;
        if (end == u"sign-out"_s) {
            // The task starts running here and is awaited only after the read, so the two overlap.
            signingOut.emplace(m_auth->signOut());
        } else {
            // The read triggers a refresh because of the 20 second token, and this fault makes the
            // service refuse it.
            fixture().backend().server().addFault(standin::Fault::withStatus(
                "POST", u"/auth/v1/token"_s, 400,
                R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})"));
        }
        const auto rows = Test::await(m_backend->fetch(m_backend->from(u"apiKeys"_s).select(u"id"_s)));
        if (signingOut)
            QVERIFY(Test::await(std::move(*signingOut)).ok());

        QVERIFY(!m_auth->currentSession());
        QVERIFY(!rows.ok() || rows.value().empty()); // read as nobody: the keys stay closed
        const auto log = fixture().requestLog();
        // Without a read that reached the service, the loop below would have nothing to check and
        // would pass for no reason.
        QVERIFY(std::any_of(log.begin(), log.end(), [](const auto &r) { return r.path == u"/rest/v1/apiKeys"_s; }));
        // The service notes for each request whom it ran as. The user's id must not appear in the
        // note of any table request, including repeated ones.
        for (const auto &request : log)
            QVERIFY2(!request.path.startsWith(u"/rest/v1/"_s) || !request.note.contains(user.userId),
                     qPrintable(request.path + u" ran as the user: "_s + request.note));
    }

    void unreachableServiceKeepsTheStoredSession()
    {
        const auto user = newUser(u"offline"_s);
        const QString text = expired(signIn(user));
        // Replaces the valid copy written by the sign-in, so that the restore cannot do without
        // the service.
        QVERIFY(Test::await(m_secrets->write(u"supabaseSession"_s, text)).ok());
        // Drops the connection instead of answering. No answer is not a refusal, so the client
        // must not throw the stored session away.
        fixture().backend().server().addFault(standin::Fault::dropped("POST", u"/auth/v1/token"_s));
        const auto result = Test::await(m_auth->restoreStoredSession());
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, FailureKind::Network);
        // The session is not in use, because its token is expired and could not be renewed; only
        // the stored copy remains.
        QVERIFY(!m_auth->currentSession());
        QCOMPARE(stored(), std::optional<QString>(text)); // good for the next start
    }

    void storedSessionEdgeCases_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("keptStored");
        QTest::newRow("nothing-stored") << std::optional<QString>() << true << false;
        QTest::newRow("empty-text") << std::optional<QString>(QString()) << true << true;
        // Text that cannot be parsed is reported as a failure and removed, so the next start does
        // not stumble over it again.
        QTest::newRow("damaged-text") << std::optional<QString>(u"{\"access_token\":"_s) << false << false;
        // This text parses, but without a refresh token the session could never be renewed, so it
        // is treated like a damaged one.
        QTest::newRow("no-refresh-token")
            << std::optional<QString>(u"{\"access_token\":\"a\",\"expires_in\":60,\"user\":{\"id\":\"u\"}}"_s) << false
            << false;
    }
    void storedSessionEdgeCases()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, ok);
        QFETCH(bool, keptStored);
        // A row without text writes nothing, which keeps the missing entry apart from the empty
        // one.
        if (text)
            QVERIFY(Test::await(m_secrets->write(u"supabaseSession"_s, *text)).ok());
        const auto result = Test::await(m_auth->restoreStoredSession());
        QCOMPARE(result.ok(), ok);
        if (ok)
            QVERIFY(!result.value().has_value());
        QCOMPARE(stored().has_value(), keptStored);
        // None of these cases may reach the service; each is decided from the stored text alone.
        QVERIFY(fixture().requestLog().isEmpty());
    }

    void signOutEndsTheSessionAtTheServiceAndHere()
    {
        const auto user = newUser(u"signout"_s);
        // Kept because the client forgets its tokens on sign-out, and the checks at the end
        // present them to the service once more.
        const AuthSession session = signIn(user);
        Test::await(m_pkce->write(QString(), u"pending-verifier"_s));
        // Created after the sign-in, so the count of 1 belongs to the sign-out alone.
        QSignalSpy changed(m_auth.get(), &AuthClient::sessionChanged);
        const auto result = Test::await(m_auth->signOut());
        QVERIFY(result.ok());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!m_auth->currentSession());
        QCOMPARE(stored(), std::nullopt);
        QVERIFY(!m_pkce->read({}).has_value());
        QVERIFY(!restRunsSignedIn());
        // At the service: the access token no longer opens the session, the refresh token is dead.
        QCOMPARE(fixture().get(u"/auth/v1/user"_s, session.accessToken).status, 403);
        // Sent by the fixture and not by the client, which no longer has a token to send. The
        // answer therefore shows the state at the service.
        QCOMPARE(fixture()
                     .post(u"/auth/v1/token?grant_type=refresh_token"_s,
                           nlohmann::json{{"refresh_token", session.refreshToken.toStdString()}})
                     .status,
                 400);
    }

    void signOutWithAnExpiredTokenStillEndsTheServiceSession()
    {
        const auto user = newUser(u"signout-expired"_s);
        // The token is expired from the start, and the service would not accept it for a sign-out.
        fixture().backend().setAccessTokenLifetime(0s);
        signIn(user);
        fixture().backend().setAccessTokenLifetime(3600s);
        QVERIFY(Test::await(m_auth->signOut()).ok());
        // The one refresh gets a valid token, which the sign-out then uses. Skipping it would
        // leave the session open at the service.
        QCOMPARE(refreshRequests(), 1);
        const auto sessions =
            fixture().sqlRows(u"SELECT id FROM auth.sessions WHERE user_id = $1::uuid"_s, {user.userId});
        // The fixture's own sign-in of the new account stays; the client's session is gone.
        QCOMPARE(int(sessions.size()), 1);
    }

    void refreshesAheadOfTheExpiry()
    {
        const auto user = newUser(u"timer"_s);
        // Short enough for the refresh to fall due within the test, but not expired at once as in
        // the tests with 0 seconds.
        fixture().backend().setAccessTokenLifetime(4s);
        const AuthSession first = signIn(user);
        fixture().backend().setAccessTokenLifetime(3600s);
        QSignalSpy changed(m_auth.get(), &AuthClient::sessionChanged);
        // Nothing is requested here, so the signal can only come from the client's own timer. The
        // 8 seconds leave twice the token's lifetime.
        QVERIFY(changed.wait(8000));
        remember(*m_auth->currentSession());
        QVERIFY(m_auth->currentSession()->refreshToken != first.refreshToken);
        // The old token ended 4 seconds after the sign-in and the new one lasts an hour, so the
        // expiry has to move forward.
        QVERIFY(m_auth->currentSession()->expiresAt > first.expiresAt);
        QCOMPARE(stored(), std::optional<QString>(m_auth->currentSessionJson()));
    }

    void singleClientGivesTheSingleBackendItsTokens()
    {
        // Both single objects may exist already; they are dropped so that the next use builds them
        // with the address and key set below.
        resetAuthClientForTests();
        resetDatabaseBackendForTests();
        qputenv("VELUMO_BACKEND_URL", fixture().url().toString().toUtf8());
        qputenv("VELUMO_BACKEND_ANON_KEY", fixture().anonKey().toUtf8());
        AuthClient &client = authClient();
        QCOMPARE(&authClient(), &client);
        // The cast gives the base class pointer that the backend holds, so that both sides compare
        // as the same type.
        QCOMPARE(databaseBackend().client->accessTokenSource(), static_cast<AccessTokenSource *>(&client));
        resetAuthClientForTests();
        // Destroying the client has to take it out of the backend, which would otherwise ask a
        // deleted object for its next token.
        QCOMPARE(databaseBackend().client->accessTokenSource(), nullptr);
        resetDatabaseBackendForTests();
        // The environment belongs to the whole process, so the values are removed again for the
        // tests that follow.
        qunsetenv("VELUMO_BACKEND_URL");
        qunsetenv("VELUMO_BACKEND_ANON_KEY");
    }

    void sessionNeverReachesThePreferences()
    {
        QTemporaryDir dir;
        resetGlobalData();
        // Uses the kind of preferences that writes a real file, since the test reads that file's
        // content.
        globalData().setPreferences(std::make_unique<SettingsPreferences>(dir.filePath(u"preferences.ini"_s)));
        // A value that must turn up in the file. Finding it proves that the file was written, so
        // the missing secrets below mean something.
        globalData().preferences()->setString(u"userLastLoggedIn"_s, u"someone@velumo.test"_s);
        const auto user = newUser(u"prefs"_s);
        signIn(user);
        QVERIFY(Test::await(m_auth->refreshSession()).ok());
        remember(*m_auth->currentSession());
        QVERIFY(Test::await(m_auth->signOut()).ok());
        resetGlobalData(); // writes the file out
        QFile file(dir.filePath(u"preferences.ini"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        QVERIFY(content.contains(u"someone@velumo.test"_s));
        QVERIFY(!content.contains(u"supabaseSession"_s));
        // By now m_seen holds the password and the tokens from before and after the refresh, along
        // with the API key.
        for (const QString &secret : std::as_const(m_seen))
            QVERIFY(!content.contains(secret));
    }
};

// These tests need an event loop for network and timers but no widgets, so they run without a GUI.
QTEST_GUILESS_MAIN(AuthClientTest)
#include "auth_client_test.moc"
