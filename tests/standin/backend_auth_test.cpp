/*
 * Runs the authentication endpoints under /auth/v1 through a shared backend fixture and checks the
 * status, the JSON body and, for mail links, the redirect. The usual path is a sign-up or reset
 * request with a PKCE challenge, a mail in the fixture's mailbox, its link, a redirect carrying a
 * code, and the exchange of that code with the matching verifier for a session. Tests share one
 * backend and its store, so they mostly work on fresh addresses or users, and cleanup() puts back
 * the token lifetime and mail limits that some of them change. Where time matters, tests shift
 * stored times or change settings instead of waiting.
 */
#include "support/backend_fixture.h"
#include "support/test_data.h"

#include "standin/jwt.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo::standin {

namespace {

// Gives an empty string for null, numbers and other non-string values, where get<std::string>()
// would throw. A check on a field of the wrong type therefore fails as an ordinary comparison
// instead of ending the test with an exception.
QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The two halves of one PKCE flow: the challenge goes out with the sign-up or reset request, and
// the verifier stays with the client until the code is exchanged. Both must come from the same
// newPkce() call, or the exchange is refused.
struct Pkce {
    QString verifier;
    QString challenge;
};

Pkce newPkce()
{
    // The array starts uninitialized and is filled as quint32 values, 32 / 4 = 8 of them. A size
    // that is not a multiple of 4 would leave its last bytes unfilled.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    Pkce pkce;
    pkce.verifier = QString::fromLatin1(base64Url(random));
    // The hash is taken over the characters of the encoded verifier, not over the 32 random bytes,
    // because the verifier text is what the exchange sends later and what the service has to hash
    // for its comparison.
    pkce.challenge = QString::fromLatin1(base64Url(QCryptographicHash::hash(pkce.verifier.toLatin1(), QCryptographicHash::Sha256)));
    return pkce;
}

/** The claims of a token, read without checking it. */
Json jwtClaims(const QString &token)
{
    // A JWT is header.payload.signature, so section 1 is the payload. It comes as URL-safe base64
    // without padding, which the default decoding options do not expect.
    const QByteArray payload = QByteArray::fromBase64(token.section(u'.', 1, 1).toLatin1(),
                                                      QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // With exceptions switched off, a payload that is no JSON gives a discarded value instead of a
    // throw.
    return Json::parse(payload.constData(), payload.constData() + payload.size(), nullptr, false);
}

/** Path and query of an absolute link, for the fixture's requests. */
QString pathOf(const QUrl &link)
{
    return link.path(QUrl::FullyEncoded) + u'?' + link.query(QUrl::FullyEncoded);
}

} // namespace

/** The authentication service over raw HTTP, as the hosted one answers: sign-up with the mailbox and
 *  the code exchange, sign-in, refresh with rotating tokens and their reuse, expiry, sign-out and the
 *  password reset. */
class BackendAuthTest : public QObject {
    Q_OBJECT

private:
    // Not owned: points to the instance that initTestCase() fetches. Every helper below
    // dereferences it, so none may run before that.
    Test::BackendFixture *m_fixture = nullptr;
    int m_counter = 0;

    QString freshEmail(const QString &name) { return u"%1-%2@velumo.test"_s.arg(name).arg(++m_counter); }

    // Hands back the raw reply without judging it, because many callers expect a refusal and read
    // its error_code. A successful call spends the token given, so callers must go on with the one
    // in the reply.
    Test::HttpReply refresh(const QString &refreshToken)
    {
        return m_fixture->post(u"/auth/v1/token?grant_type=refresh_token"_s,
                               {{"refresh_token", refreshToken.toStdString()}});
    }

    // Works for the code of a sign-up link as well as that of a reset link. The verifier must
    // belong to the challenge sent with the request that caused the mail.
    Test::HttpReply exchange(const QString &code, const QString &verifier)
    {
        return m_fixture->post(u"/auth/v1/token?grant_type=pkce"_s,
                               {{"auth_code", code.toStdString()}, {"code_verifier", verifier.toStdString()}});
    }

    /** A REST read that only a live session gets through. */
    int restStatus(const QString &accessToken)
    {
        // Only the status is handed back; the filter is there to keep the answer small, and
        // whether a row matches plays no part.
        return m_fixture->get(u"/rest/v1/carData?select=id&id=eq.none"_s, accessToken).status;
    }

    /** Opens the newest mail link of the address; gives the redirect target. */
    QUrl followMailLink(const QString &email, const QString &kind)
    {
        // The list is in sending order, oldest first, hence the walk from the back. Mails of
        // another kind are skipped, so a later mail of a different kind does not hide the one
        // wanted.
        const QList<MailMessage> mails = m_fixture->mailbox(email);
        for (auto it = mails.crbegin(); it != mails.crend(); ++it) {
            if (it->kind != kind)
                continue;
            // Sent with neither API key nor bearer token, as a browser opening a link from a mail
            // has neither.
            const Test::HttpReply reply = m_fixture->send({"GET", pathOf(it->link), {}, {}, false, {}});
            // Anything but a redirect gives an empty URL, as does a mailbox without such a mail,
            // so the caller's check of the target or its query fails. An older mail of the same
            // kind is not tried instead.
            if (reply.status != 303)
                return {};
            return QUrl::fromEncoded(reply.header("location"));
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_fixture = &Test::BackendFixture::instance();
    }

    // Qt Test calls this after each test function and each data row, also when a check failed and
    // the function returned early. Tests may therefore change the lifetime or the limits without
    // restoring them; otherwise a lifetime of 0 s would make the access tokens of later tests
    // expire at once.
    void cleanup()
    {
        m_fixture->backend().setAccessTokenLifetime(std::chrono::hours(1));
        m_fixture->backend().auth().setMailRateLimits(std::chrono::seconds(AuthService::kDefaultMailIntervalS),
                                                      AuthService::kDefaultMailsPerHour);
    }

    // Follows one account from sign-up to a working session, with the refusals in between placed
    // where they matter: the password is tried before the mail link is opened, and the wrong
    // verifier before the right one.
    void signsUpConfirmsAndExchangesTheCode()
    {
        const QString email = freshEmail(u"signup"_s);
        const Pkce pkce = newPkce();
        // The null data and the null captcha token are part of the test: a body with these fields
        // present but empty must be accepted.
        const Json signUpBody = {{"email", email.toStdString()},
                                 {"password", "first-secret"},
                                 {"data", nullptr},
                                 {"gotrue_meta_security", {{"captcha_token", nullptr}}},
                                 {"code_challenge", pkce.challenge.toStdString()},
                                 {"code_challenge_method", "s256"}};
        const Test::HttpReply signedUp = m_fixture->post(
            u"/auth/v1/signup?redirect_to="_s + Test::encoded(u"http://localhost:3000/callback"_s), signUpBody);
        QCOMPARE(signedUp.status, 200);
        const Json user = signedUp.json();
        // No session comes back before the address is confirmed; the body is the bare user.
        QVERIFY(!user.contains("access_token"));
        QCOMPARE(text(user["email"]), email);
        QCOMPARE(text(user["aud"]), u"authenticated"_s);
        QVERIFY(!text(user["id"]).isEmpty());
        // One identity marks a sign-up that took effect. For an address already in use the list is
        // empty, as signUpOfAKnownAddressTellsNothing() checks.
        QCOMPARE(user["identities"].size(), size_t(1));

        // Not confirmed yet.
        const Test::HttpReply early = m_fixture->post(u"/auth/v1/token?grant_type=password"_s,
                                                      {{"email", email.toStdString()}, {"password", "first-secret"}});
        QCOMPARE(early.status, 400);
        QCOMPARE(text(early.json()["error_code"]), u"email_not_confirmed"_s);

        const QList<MailMessage> box = m_fixture->mailbox(email);
        QCOMPARE(box.size(), 1);
        QCOMPARE(box[0].kind, u"signup"_s);
        QCOMPARE(box[0].to, email);
        QVERIFY(box[0].link.toString().contains(u"/auth/v1/verify?token="_s));

        const QUrl target = followMailLink(email, u"signup"_s);
        // The query is cut off for the comparison, because the service adds the code to the
        // address that was asked for.
        QCOMPARE(target.toString(QUrl::RemoveQuery), u"http://localhost:3000/callback"_s);
        const QString code = QUrlQuery(target).queryItemValue(u"code"_s);
        QCOMPARE(code.size(), 36);

        // A valid code with a foreign verifier. That the exchange below still succeeds with the
        // same code shows that a failed attempt does not use it up; swapping the two calls would
        // test a spent code instead.
        const Test::HttpReply wrongVerifier = exchange(code, newPkce().verifier);
        QCOMPARE(wrongVerifier.status, 400);
        QCOMPARE(text(wrongVerifier.json()["error_code"]), u"bad_code_verifier"_s);

        const Test::HttpReply exchanged = exchange(code, pkce.verifier);
        QCOMPARE(exchanged.status, 200);
        const Json session = exchanged.json();
        QCOMPARE(text(session["token_type"]), u"bearer"_s);
        QCOMPARE(text(session["user"]["id"]), text(user["id"]));
        QVERIFY(!text(session["user"]["email_confirmed_at"]).isEmpty());
        QVERIFY(session["expires_at"].get<qint64>() > QDateTime::currentSecsSinceEpoch());
        const QString accessToken = text(session["access_token"]);
        QCOMPARE(restStatus(accessToken), 200);
        const Test::HttpReply me = m_fixture->get(u"/auth/v1/user"_s, accessToken);
        QCOMPARE(me.status, 200);
        QCOMPARE(text(me.json()["email"]), email);

        // The code and the link are single-use.
        const Test::HttpReply again = exchange(code, pkce.verifier);
        QCOMPARE(again.status, 404);
        QCOMPARE(text(again.json()["error_code"]), u"flow_state_not_found"_s);
        // Opening the link again still redirects, but with an error in the query in place of a
        // code. The mail itself stays in the mailbox after use, which is why followMailLink()
        // finds it a second time.
        const QUrl reused = followMailLink(email, u"signup"_s);
        QCOMPARE(QUrlQuery(reused).queryItemValue(u"error_code"_s), u"otp_expired"_s);
        QVERIFY(!QUrlQuery(reused).hasQueryItem(u"code"_s));

        // The same password that was refused as unconfirmed above now signs in, and to the same
        // account.
        QCOMPARE(m_fixture->signIn(email, u"first-secret"_s).userId, text(user["id"]));
    }

    // The first column is a keyword that the test turns into request headers, not the credential
    // itself. The mailbox key exists only once the backend runs, and the user token needs an
    // account made for it.
    void theMailboxOpensOnlyToItsOwnKey_data()
    {
        QTest::addColumn<QString>("credentials");
        QTest::addColumn<int>("status");

        QTest::newRow("nothing") << u"none"_s << 401;
        QTest::newRow("the-public-key") << u"anon"_s << 401;
        QTest::newRow("the-public-key-as-bearer") << u"anon-bearer"_s << 401;
        QTest::newRow("a-users-token") << u"user"_s << 401;
        QTest::newRow("a-wrong-key-of-the-same-length") << u"wrong"_s << 401;
        QTest::newRow("the-mailbox-key") << u"mailbox"_s << 200;
    }

    void theMailboxOpensOnlyToItsOwnKey()
    {
        QFETCH(QString, credentials);
        QFETCH(int, status);
        // With the public key alone, anyone may ask for a reset of a demo account...
        const Test::HttpReply asked = m_fixture->post(
            u"/auth/v1/recover"_s, {{"email", "anna@velumo.test"}, {"code_challenge", newPkce().challenge.toStdString()},
                                   {"code_challenge_method", "s256"}});
        // Each row asks for the same address, so after the first mail the limit per address
        // answers 429. Either way at least one mail is there, which the row with the right key
        // needs for its [0].
        QVERIFY(asked.status == 200 || asked.status == 429);
        // ... but not read the mail with its link.
        Test::RawRequest request{"GET", u"/auth/v1/mailbox?email=anna%40velumo.test"_s, {}, {}, false, {}};
        const QString mailboxKey = m_fixture->backend().mailboxKey();
        // The keyword "none" matches no branch and leaves the request without credentials. The
        // wrong key has the length of the real one, so a comparison of lengths alone could not
        // account for its refusal.
        if (credentials == u"anon"_s)
            request.apiKey = true;
        else if (credentials == u"anon-bearer"_s)
            request.bearer = m_fixture->anonKey();
        else if (credentials == u"user"_s)
            request.bearer = m_fixture->newUser(u"nosy"_s).accessToken;
        else if (credentials == u"wrong"_s)
            request.bearer = QString(mailboxKey.size(), u'x');
        else if (credentials == u"mailbox"_s)
            request.bearer = mailboxKey;
        const Test::HttpReply reply = m_fixture->send(request);
        QCOMPARE(reply.status, status);
        if (status == 200) {
            QVERIFY(reply.json().is_array());
            QCOMPARE(text(reply.json()[0]["to"]), u"anna@velumo.test"_s);
        } else {
            // Mail links run through /auth/v1/verify, so the word in a refused answer would mean
            // that a link came along with it.
            QVERIFY(!reply.body.contains("verify"));
        }
    }

    void redirectsOnlyToLoopback_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("target");

        QTest::newRow("localhost") << u"http://localhost:3000/callback"_s << u"http://localhost:3000/callback"_s;
        QTest::newRow("loopback-ip") << u"http://127.0.0.1:4100/x"_s << u"http://127.0.0.1:4100/x"_s;
        QTest::newRow("foreign-host") << u"https://attacker.example/steal"_s << u"http://localhost:3000"_s;
        QTest::newRow("look-alike-host") << u"http://localhost.attacker.example/"_s << u"http://localhost:3000"_s;
        QTest::newRow("other-scheme") << u"javascript:alert(1)"_s << u"http://localhost:3000"_s;
        QTest::newRow("none") << QString() << u"http://localhost:3000"_s;
    }

    void redirectsOnlyToLoopback()
    {
        QFETCH(QString, requested);
        QFETCH(QString, target);
        const QString email = freshEmail(u"redirect"_s);
        const Pkce pkce = newPkce();
        QString path = u"/auth/v1/signup"_s;
        // The row "none" leaves the parameter out altogether instead of sending it empty.
        if (!requested.isEmpty())
            path += u"?redirect_to="_s + Test::encoded(requested);
        QCOMPARE(m_fixture
                     ->post(path, {{"email", email.toStdString()}, {"password", "secret-1"},
                                   {"code_challenge", pkce.challenge.toStdString()}, {"code_challenge_method", "s256"}})
                     .status,
                 200);
        const QUrl reached = followMailLink(email, u"signup"_s);
        QCOMPARE(reached.toString(QUrl::RemoveQuery), target);
        // A refused target does not fail the sign-up: the code is still issued, but delivered to
        // the fallback address.
        QVERIFY(QUrlQuery(reached).hasQueryItem(u"code"_s));
    }

    // Each row spoils one field and leaves the other two valid, so the error code expected can
    // come from that field only. The addresses are fixed, and the test needs their mailboxes to be
    // empty, so no other test should have mail sent to them.
    void refusesBadSignUps_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("challengeMethod");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorCode");

        QTest::newRow("short-password") << u"weak@velumo.test"_s << u"12345"_s << u"s256"_s << 422 << u"weak_password"_s;
        QTest::newRow("no-address") << u"not an address"_s << u"secret-1"_s << u"s256"_s << 400
                                    << u"email_address_invalid"_s;
        QTest::newRow("unknown-method") << u"method@velumo.test"_s << u"secret-1"_s << u"md5"_s << 400
                                        << u"validation_failed"_s;
    }

    void refusesBadSignUps()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, challengeMethod);
        QFETCH(int, status);
        QFETCH(QString, errorCode);
        const Test::HttpReply reply = m_fixture->post(
            u"/auth/v1/signup"_s, {{"email", email.toStdString()}, {"password", password.toStdString()},
                                   {"code_challenge", newPkce().challenge.toStdString()},
                                   {"code_challenge_method", challengeMethod.toStdString()}});
        QCOMPARE(reply.status, status);
        QCOMPARE(text(reply.json()["error_code"]), errorCode);
        // The body repeats the HTTP status as a number under "code", next to the text in
        // "error_code".
        QCOMPARE(reply.json()["code"].get<int>(), status);
        QVERIFY(!text(reply.json()["msg"]).isEmpty());
        QVERIFY(m_fixture->mailbox(email).isEmpty());
    }

    void refusesDeeplyNestedBodies()
    {
        // Nesting this deep would overflow the stack where the metadata is written out again.
        const QByteArray deep = QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000);
        const QString email = u"deep@velumo.test"_s;
        // The body is joined from raw bytes, so the test never has to build or write out a Json
        // value of this depth itself. The brackets balance and the text is well-formed JSON, which
        // leaves the depth as the reason for the refusal.
        const Test::HttpReply reply = m_fixture->send(
            {"POST", u"/auth/v1/signup"_s,
             QByteArray("{\"email\":\"") + email.toUtf8() + "\",\"password\":\"secret-1\",\"data\":{\"x\":" + deep + "}}",
             {}, true, {}});
        QCOMPARE(reply.status, 400);
        QCOMPARE(text(reply.json()["error_code"]), u"bad_json"_s);
        QVERIFY(m_fixture->mailbox(email).isEmpty());
    }

    // A sign-up with an address in use gets the status of a new one and an id that is not the
    // account's, and no mail goes out. Only the empty identities list differs from the answer to a
    // real sign-up.
    void signUpOfAKnownAddressTellsNothing()
    {
        const Test::UserSession known = m_fixture->newUser(u"known"_s);
        const Test::HttpReply reply = m_fixture->post(
            u"/auth/v1/signup"_s, {{"email", known.email.toStdString()}, {"password", "other-secret"}});
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.json()["identities"].empty());
        QVERIFY(text(reply.json()["id"]) != known.userId);
        QVERIFY(m_fixture->mailbox(known.email).isEmpty());
        // signIn() throws when it is refused, so the call is a check without a macro around it.
        m_fixture->signIn(known.email, known.password); // the password did not change
    }

    void aSecondSignUpOfAnUnconfirmedAddressKeepsTheFirstAndMailsAgain()
    {
        const QString email = freshEmail(u"twice"_s);
        // Each call makes a new challenge and drops its verifier. That is enough here, as the test
        // looks only for a code in the redirect and never exchanges it.
        const auto signUp = [&](const char *password, const char *name) {
            return m_fixture->post(u"/auth/v1/signup?redirect_to="_s + Test::encoded(u"http://localhost:3000/callback"_s),
                                   {{"email", email.toStdString()}, {"password", password},
                                    {"data", {{"name", name}}},
                                    {"code_challenge", newPkce().challenge.toStdString()},
                                    {"code_challenge_method", "s256"}});
        };
        const Test::HttpReply first = signUp("first-secret", "First");
        QCOMPARE(first.status, 200);
        // Kept before the second sign-up, for the comparison and the request further down.
        // value(0) gives an empty mail if none was sent, where [0] would be out of range.
        const QString firstLink = m_fixture->mailbox(email).value(0).link.toString();
        // A minute later, as the service sends one such mail per address and minute.
        m_fixture->mailIntervalPassed(email);
        const Test::HttpReply second = signUp("second-secret", "Second");
        QCOMPARE(second.status, 200);
        // The same account, as it was first signed up; the answer looks like one of a new sign-up.
        QCOMPARE(text(second.json()["id"]), text(first.json()["id"]));
        QCOMPARE(text(second.json()["user_metadata"]["name"]), u"First"_s);
        QCOMPARE(second.json()["identities"].size(), size_t(1));
        QVERIFY(!second.json().contains("access_token"));

        // The mail went out again with a new link; the first link is spent.
        const QList<MailMessage> mails = m_fixture->mailbox(email);
        QCOMPARE(mails.size(), 2);
        QVERIFY(mails[1].link.toString() != firstLink);
        // Sent by hand, because followMailLink() would open the newer of the two mails.
        const Test::HttpReply old = m_fixture->send({"GET", pathOf(QUrl(firstLink)), {}, {}, false, {}});
        QCOMPARE(QUrlQuery(QUrl::fromEncoded(old.header("location"))).queryItemValue(u"error_code"_s),
                 u"otp_expired"_s);
        // This link also confirms the address, so it has to come before the sign-ins below: an
        // unconfirmed account is refused with the right password too, and the check of the second
        // password would prove nothing.
        QVERIFY(QUrlQuery(followMailLink(email, u"signup"_s)).hasQueryItem(u"code"_s));

        // The first password holds; the second one was never taken.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_fixture->signIn(email, u"second-secret"_s));
        QCOMPARE(m_fixture->signIn(email, u"first-secret"_s).userId, text(first.json()["id"]));
        // Reads the stored name as well, since the answer to the second sign-up alone would not
        // show what was written to the table.
        const Json rows =
            m_fixture->sqlRows(u"SELECT raw_user_meta_data->>'name' AS name FROM auth.users WHERE lower(email) = $1"_s, {email});
        QCOMPARE(text(rows[0]["name"]), u"First"_s);
    }

    void refusesMailsBeyondTheRateLimits()
    {
        const auto signUp = [&](const QString &email) {
            return m_fixture->post(u"/auth/v1/signup"_s, {{"email", email.toStdString()}, {"password", "secret-1"},
                                                          {"code_challenge", newPkce().challenge.toStdString()},
                                                          {"code_challenge_method", "s256"}});
        };
        const auto recover = [&](const QString &email) {
            return m_fixture->post(u"/auth/v1/recover"_s, {{"email", email.toStdString()},
                                                           {"code_challenge", newPkce().challenge.toStdString()},
                                                           {"code_challenge_method", "s256"}});
        };
        // A failing QCOMPARE or QVERIFY returns from the lambda only. The failure is recorded, but
        // the test function goes on after the call.
        const auto checkTooSoon = [](const Test::HttpReply &reply) {
            QCOMPARE(reply.status, 429);
            QCOMPARE(text(reply.json()["error_code"]), u"over_email_send_rate_limit"_s);
            static const QRegularExpression wait(u"^For security purposes, you can only request this after (\\d+) seconds\\.$"_s);
            const QRegularExpressionMatch match = wait.match(text(reply.json()["msg"]));
            QVERIFY2(match.hasMatch(), reply.body.constData());
            // The wait named in the message must lie within the interval of one minute. A message
            // with 0 seconds would contradict the refusal it explains.
            QVERIFY(match.captured(1).toInt() >= 1 && match.captured(1).toInt() <= 60);
        };

        // One mail of a kind per address and minute.
        const QString email = freshEmail(u"limit"_s);
        // The three steps show the limit and its end: one mail, a refusal that leaves the count at
        // 1, then a second mail once the interval has been made to pass.
        QCOMPARE(signUp(email).status, 200);
        checkTooSoon(signUp(email));
        QCOMPARE(m_fixture->mailbox(email).size(), 1);
        m_fixture->mailIntervalPassed(email);
        QCOMPARE(signUp(email).status, 200);
        QCOMPARE(m_fixture->mailbox(email).size(), 2);

        // A second address, already confirmed, takes the reset mails, so the sign-up mails above
        // have no part in its count of one.
        const Test::UserSession user = m_fixture->newUser(u"limit"_s);
        QCOMPARE(recover(user.email).status, 200);
        checkTooSoon(recover(user.email));
        QCOMPARE(m_fixture->mailbox(user.email).size(), 1);
        for (int i = 0; i < 2; ++i) // unknown addresses get no mail, so no limit either
            QCOMPARE(recover(u"nobody-limited@velumo.test"_s).status, 200);

        // A cap on the mails of the whole service per hour.
        const int sentThisHour =
            m_fixture->sqlRows(u"SELECT count(*) AS n FROM auth.mailbox WHERE sent_at > now() - interval '1 hour'"_s)[0]["n"]
                .get<int>();
        // Earlier tests have sent mails into the same store, so the cap is set relative to their
        // count. With 7 sent in the last hour it becomes 8: the next sign-up takes the last place
        // and the one after it is refused.
        m_fixture->backend().auth().setMailRateLimits(std::chrono::seconds(60), sentThisHour + 1);
        QCOMPARE(signUp(freshEmail(u"capped"_s)).status, 200);
        const QString beyond = freshEmail(u"capped"_s);
        const Test::HttpReply capped = signUp(beyond);
        QCOMPARE(capped.status, 429);
        QCOMPARE(text(capped.json()["error_code"]), u"over_email_send_rate_limit"_s);
        QCOMPARE(text(capped.json()["msg"]), u"Email rate limit exceeded"_s);
        // The refused sign-up leaves no account behind, so the address can still be signed up
        // later.
        QVERIFY(m_fixture->sqlRows(u"SELECT id FROM auth.users WHERE email = $1"_s, {beyond}).empty());
        // A reset request meets the same cap, although its address has had no mail yet: the cap
        // counts over all addresses and both kinds of mail.
        QCOMPARE(recover(m_fixture->newUser(u"capped"_s).email).status, 429);
    }

    // The second row puts a leading blank and capitals around a valid address, which must still
    // sign in. A wrong password, an empty one and an unknown address share one status, and the
    // test expects the same error text for them, so the answer does not tell which part was wrong.
    void signsInWithPassword_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");

        QTest::newRow("demo-account") << u"anna@velumo.test"_s << u"anna-demo-1"_s << 200;
        QTest::newRow("address-in-capitals") << u" Ben@Velumo.TEST"_s << u"ben-demo-1"_s << 200;
        QTest::newRow("wrong-password") << u"anna@velumo.test"_s << u"anna-demo-2"_s << 400;
        QTest::newRow("empty-password") << u"anna@velumo.test"_s << QString() << 400;
        QTest::newRow("unknown-address") << u"nobody@velumo.test"_s << u"anna-demo-1"_s << 400;
    }

    void signsInWithPassword()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, status);
        const Test::HttpReply reply =
            m_fixture->post(u"/auth/v1/token?grant_type=password"_s,
                            {{"email", email.toStdString()}, {"password", password.toStdString()},
                             {"gotrue_meta_security", {{"captcha_token", nullptr}}}});
        QCOMPARE(reply.status, status);
        if (status == 200) {
            QCOMPARE(text(reply.json()["user"]["email"]), email.trimmed().toLower());
            // 3600 seconds is the hour that cleanup() sets again after each test.
            QCOMPARE(reply.json()["expires_in"].get<int>(), 3600);
        } else {
            QCOMPARE(text(reply.json()["error_code"]), u"invalid_credentials"_s);
            QCOMPARE(text(reply.json()["msg"]), u"Invalid login credentials"_s);
        }
    }

    // Refreshes twice in a row, the second time with the token from the first answer, to show that
    // what is handed out can itself be rotated and that each access token works at the tables.
    void refreshRotatesTheRefreshToken()
    {
        const Test::UserSession user = m_fixture->newUser(u"refresh"_s);
        const Test::HttpReply first = refresh(user.refreshToken);
        QCOMPARE(first.status, 200);
        const QString secondToken = text(first.json()["refresh_token"]);
        QVERIFY(!secondToken.isEmpty());
        QVERIFY(secondToken != user.refreshToken);
        QCOMPARE(text(first.json()["user"]["id"]), user.userId);
        const QString newAccess = text(first.json()["access_token"]);
        QCOMPARE(restStatus(newAccess), 200);

        const Test::HttpReply second = refresh(secondToken);
        QCOMPARE(second.status, 200);
        QCOMPARE(restStatus(text(second.json()["access_token"])), 200);
    }

    // With two refreshes the chain is t0, t1, t2, and t2 is current. Its parent t1 would be taken
    // back at any time and answered with t2; the older t0 gets a new token within the interval and
    // a refusal after it. With one refresh the chain is t0, t1, so t0 is the parent there and the
    // current token comes back even when late.
    void takesASpentRefreshTokenBackAsTheHostedServiceDoes_data()
    {
        QTest::addColumn<int>("refreshes");  // how often the session was refreshed before
        QTest::addColumn<int>("presented");  // which token of the chain comes back (0: the sign-in's)
        QTest::addColumn<bool>("late");      // spent longer ago than the reuse interval
        QTest::addColumn<QString>("outcome"); // "current": the session's current token comes back

        QTest::newRow("the-current-token") << 1 << 1 << false << u"new"_s;
        QTest::newRow("parent-of-the-current-one") << 1 << 0 << false << u"current"_s;
        QTest::newRow("parent-of-the-current-one-late") << 1 << 0 << true << u"current"_s;
        QTest::newRow("older-within-the-interval") << 2 << 0 << false << u"new"_s;
        QTest::newRow("older-after-the-interval") << 2 << 0 << true << u"refused"_s;
    }

    void takesASpentRefreshTokenBackAsTheHostedServiceDoes()
    {
        QFETCH(int, refreshes);
        QFETCH(int, presented);
        QFETCH(bool, late);
        QFETCH(QString, outcome);
        const Test::UserSession user = m_fixture->newUser(u"spent"_s);
        // A second session of the same user, never refreshed while the chain is built. It shows
        // later that a refusal ends only the session whose token was reused.
        const Test::UserSession otherDevice = m_fixture->signIn(user.email, user.password);
        QStringList chain{user.refreshToken};
        QString accessToken = user.accessToken;
        // Each round spends the last token and appends its successor, so the chain ends up with
        // refreshes + 1 entries and presented indexes into it. accessToken keeps pace and belongs
        // to the newest refresh.
        for (int i = 0; i < refreshes; ++i) {
            const Test::HttpReply rotated = refresh(chain.last());
            QCOMPARE(rotated.status, 200);
            chain.append(text(rotated.json()["refresh_token"]));
            accessToken = text(rotated.json()["access_token"]);
        }
        // The times are moved back by 11 s, just past the interval, in place of a wait. The update
        // covers all sessions of the user, but a null revoked_at stays null when an interval is
        // taken from it.
        if (late) // the tokens were spent longer ago than the service's 10 s
            m_fixture->sqlExec(u"UPDATE auth.refresh_tokens SET revoked_at = revoked_at - interval '11 seconds' "
                               u"WHERE user_id = $1::uuid"_s,
                               {user.userId});

        const Test::HttpReply reply = refresh(chain[presented]);
        if (outcome == u"refused"_s) {
            QCOMPARE(reply.status, 400);
            QCOMPARE(text(reply.json()["error_code"]), u"refresh_token_already_used"_s);
            QCOMPARE(text(reply.json()["msg"]), u"Invalid Refresh Token: Already Used"_s);
            // Every refresh token of the session is revoked; once the interval is over, the newest is
            // refused as well. Access tokens stay good until they expire; other sessions go on.
            m_fixture->sqlExec(u"UPDATE auth.refresh_tokens SET revoked_at = revoked_at - interval '11 seconds' "
                               u"WHERE user_id = $1::uuid"_s,
                               {user.userId});
            QCOMPARE(text(refresh(chain.last()).json()["error_code"]), u"refresh_token_already_used"_s);
            // accessToken comes from the last refresh of the session just revoked, and the tables
            // still take it.
            QCOMPARE(restStatus(accessToken), 200);
            QCOMPARE(refresh(otherDevice.refreshToken).status, 200);
            return;
        }
        QCOMPARE(reply.status, 200);
        const QString handedOut = text(reply.json()["refresh_token"]);
        QCOMPARE(text(reply.json()["user"]["id"]), user.userId);
        QCOMPARE(restStatus(text(reply.json()["access_token"])), 200);
        // "current" means that no new token was made and the newest of the chain is repeated;
        // "new" means a token that the chain has not held before.
        if (outcome == u"current"_s) {
            QCOMPARE(handedOut, chain.last());
        } else {
            QVERIFY(!chain.contains(handedOut));
        }
        // What was handed out goes on as a refresh token of the same session.
        const Test::HttpReply next = refresh(handedOut);
        QCOMPARE(next.status, 200);
        // The session_id claims are compared, because the tokens themselves change with each
        // refresh. The same id shows that the session was carried on and not replaced by another.
        QCOMPARE(text(jwtClaims(text(next.json()["access_token"]))["session_id"]),
                 text(jwtClaims(accessToken)["session_id"]));
        // A token that was never issued gets a different error from one already used.
        QCOMPARE(text(refresh(u"never-issued"_s).json()["error_code"]), u"refresh_token_not_found"_s);
    }

    void anExpiredAccessTokenIsRefused()
    {
        // Must come before newUser(): the expiry is written into the token when it is issued, so a
        // later change of the lifetime would not touch a token already handed out.
        m_fixture->backend().setAccessTokenLifetime(std::chrono::seconds(0));
        const Test::UserSession user = m_fixture->newUser(u"expired"_s);
        // The same expired token gets two different answers: 401 with PGRST303 from the table
        // interface, 403 with bad_jwt from the authentication service.
        const Test::HttpReply rest = m_fixture->get(u"/rest/v1/carData?select=id"_s, user.accessToken);
        QCOMPARE(rest.status, 401);
        QCOMPARE(text(rest.json()["code"]), u"PGRST303"_s);
        QCOMPARE(text(rest.json()["message"]), u"JWT expired"_s);
        const Test::HttpReply me = m_fixture->get(u"/auth/v1/user"_s, user.accessToken);
        QCOMPARE(me.status, 403);
        QCOMPARE(text(me.json()["error_code"]), u"bad_jwt"_s);

        m_fixture->backend().setAccessTokenLifetime(std::chrono::minutes(5));
        // The refresh token outlives the access token and still works. The new access token
        // follows the lifetime set just above, 5 minutes or 300 seconds.
        const Test::HttpReply renewed = refresh(user.refreshToken);
        QCOMPARE(renewed.status, 200);
        QCOMPARE(renewed.json()["expires_in"].get<int>(), 300);
        QCOMPARE(restStatus(text(renewed.json()["access_token"])), 200);
    }

    void signOutEndsTheSessionButNotTheAccessTokensAtTheTables()
    {
        const Test::UserSession user = m_fixture->newUser(u"signout"_s);
        const Test::UserSession otherDevice = m_fixture->signIn(user.email, user.password);
        const Test::HttpReply out = m_fixture->post(u"/auth/v1/logout?scope=local"_s, Json::object(), user.accessToken);
        QCOMPARE(out.status, 204);
        // The table interface takes the access token until it expires, as the hosted one does: only
        // the client's forgetting it ends its use there.
        QCOMPARE(restStatus(user.accessToken), 200);
        // Signing out leaves the refresh token unknown, not spent: the error is
        // refresh_token_not_found, where a reused token gets refresh_token_already_used.
        QCOMPARE(text(refresh(user.refreshToken).json()["error_code"]), u"refresh_token_not_found"_s);
        // Unlike the table interface, this endpoint looks the session up, so the same access token
        // that just read a table is refused here.
        const Test::HttpReply me = m_fixture->get(u"/auth/v1/user"_s, user.accessToken);
        QCOMPARE(me.status, 403);
        QCOMPARE(text(me.json()["error_code"]), u"session_not_found"_s);
        QCOMPARE(restStatus(otherDevice.accessToken), 200);

        // Signing out twice is no error; a global sign-out ends every session of the user.
        QCOMPARE(m_fixture->post(u"/auth/v1/logout"_s, Json::object(), user.accessToken).status, 204);
        // The earlier sign-out ended the first session, so a new one is opened to send the global
        // sign-out. The other device's session must end with it.
        const Test::UserSession third = m_fixture->signIn(user.email, user.password);
        QCOMPARE(m_fixture->post(u"/auth/v1/logout?scope=global"_s, Json::object(), third.accessToken).status, 204);
        QCOMPARE(text(refresh(otherDevice.refreshToken).json()["error_code"]), u"refresh_token_not_found"_s);
        QCOMPARE(m_fixture->get(u"/auth/v1/user"_s, otherDevice.accessToken).status, 403);

        const Test::HttpReply anonymous = m_fixture->post(u"/auth/v1/logout"_s, Json::object());
        QCOMPARE(anonymous.status, 401);
        QCOMPARE(text(anonymous.json()["error_code"]), u"no_authorization"_s);
    }

    void resetsThePasswordThroughTheMailLink()
    {
        const Test::UserSession user = m_fixture->newUser(u"reset"_s);
        const Test::UserSession otherDevice = m_fixture->signIn(user.email, user.password);
        const Pkce pkce = newPkce();
        const auto recover = [&](const QString &email) {
            return m_fixture->post(u"/auth/v1/recover?redirect_to="_s + Test::encoded(u"http://localhost:3000/reset-callback"_s),
                                   {{"email", email.toStdString()},
                                    {"gotrue_meta_security", {{"captcha_token", nullptr}}},
                                    {"code_challenge", pkce.challenge.toStdString()},
                                    {"code_challenge_method", "s256"}});
        };
        // An unknown address gets the same 200 and the same "{}" as the known one below. Only the
        // mailbox shows the difference.
        const Test::HttpReply unknown = recover(u"nobody-at-all@velumo.test"_s);
        QCOMPARE(unknown.status, 200);
        QCOMPARE(unknown.body, QByteArray("{}"));
        QVERIFY(m_fixture->mailbox(u"nobody-at-all@velumo.test"_s).isEmpty());

        const Test::HttpReply sent = recover(user.email);
        QCOMPARE(sent.status, 200);
        QCOMPARE(sent.body, QByteArray("{}"));
        const QUrl target = followMailLink(user.email, u"recovery"_s);
        QCOMPARE(target.toString(QUrl::RemoveQuery), u"http://localhost:3000/reset-callback"_s);
        // The code from a reset link gives a full session, and its access token is what permits
        // the password change below.
        const Test::HttpReply session = exchange(QUrlQuery(target).queryItemValue(u"code"_s), pkce.verifier);
        QCOMPARE(session.status, 200);
        const QString accessToken = text(session.json()["access_token"]);

        // The password is put into the JSON text unescaped, so this holds only while the fixture's
        // passwords contain no quotation marks or backslashes.
        const Test::HttpReply same =
            m_fixture->send({"PUT", u"/auth/v1/user"_s, QByteArray("{\"password\":\"") + user.password.toUtf8() + "\"}",
                             accessToken, true, {}});
        QCOMPARE(same.status, 422);
        QCOMPARE(text(same.json()["error_code"]), u"same_password"_s);
        // Both refused attempts use the session that makes the change afterwards, which shows that
        // they do not end it.
        const Test::HttpReply weak =
            m_fixture->send({"PUT", u"/auth/v1/user"_s, QByteArray("{\"password\":\"123\"}"), accessToken, true, {}});
        QCOMPARE(weak.status, 422);
        const Test::HttpReply changed = m_fixture->send(
            {"PUT", u"/auth/v1/user"_s, QByteArray("{\"password\":\"brand-new-secret\"}"), accessToken, true, {}});
        QCOMPARE(changed.status, 200);
        QCOMPARE(text(changed.json()["id"]), user.userId);

        // The new password works, the old one not; other sessions ended, the changing one goes on.
        m_fixture->signIn(user.email, u"brand-new-secret"_s);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_fixture->signIn(user.email, user.password));
        QCOMPARE(text(refresh(otherDevice.refreshToken).json()["error_code"]), u"refresh_token_not_found"_s);
        QCOMPARE(m_fixture->get(u"/auth/v1/user"_s, otherDevice.accessToken).status, 403);
        QCOMPARE(restStatus(otherDevice.accessToken), 200); // until it expires, as at the hosted service
        QCOMPARE(restStatus(accessToken), 200);
        // The API key alone, without a user's token, does not permit a password change.
        const Test::HttpReply withoutSession =
            m_fixture->send({"PUT", u"/auth/v1/user"_s, QByteArray("{\"password\":\"x-y-z-1\"}"), {}, true, {}});
        QCOMPARE(withoutSession.status, 401);
    }

    void keepsSecretsOutOfTheStore()
    {
        const Test::UserSession user = m_fixture->newUser(u"hashes"_s);
        // Looks for the plain refresh token in the column that holds the hashes. A count of 0
        // means that the token was not written there as it was handed out; a row found would mean
        // that it can be read from the table.
        const Json rows = m_fixture->sqlRows(
            u"SELECT u.encrypted_password, (SELECT count(*) FROM auth.refresh_tokens r WHERE r.token_hash = $2) AS plain "
            u"FROM auth.users u WHERE u.id::text = $1"_s,
            {user.userId, user.refreshToken});
        QVERIFY(text(rows[0]["encrypted_password"]).startsWith(u"$2a$"_s)); // bcrypt
        QVERIFY(!text(rows[0]["encrypted_password"]).contains(user.password));
        QCOMPARE(rows[0]["plain"].get<int>(), 0); // refresh tokens are kept as hashes only
    }
};

} // namespace velumo::standin

// Supplies main() with a QCoreApplication, so the test runs without a display. The .moc include
// below is needed because the Q_OBJECT class is defined in a .cpp file, and its meta-object code
// has to be compiled together with it.
QTEST_GUILESS_MAIN(velumo::standin::BackendAuthTest)
#include "backend_auth_test.moc"
