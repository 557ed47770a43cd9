/*
 * Builds auth calls and parses service answers without any network, comparing the results with
 * literal expected values. Most tests come in pairs: the function ending in _data fills a table,
 * and QtTest runs its partner once per row, with QFETCH reading the columns by name. The request
 * builders, the error text and the session parser are checked this way, while the PKCE helpers
 * have a plain test. The rows share no state, so a new case usually needs only a new row.
 */
#include "auth/auth_request.h"
#include "auth/auth_session.h"
#include "auth/pkce.h"
#include "support/test_data.h"

#include <QtTest>

#include <functional>
#include <limits>

using namespace velumo;
using namespace Qt::StringLiterals;

// Lets a builder closure be stored as a table column, because QtTest keeps each cell by its meta
// type. The macro has to stand at global scope, hence the position before the unnamed namespace
// and the fully qualified velumo::HttpCall.
Q_DECLARE_METATYPE(std::function<velumo::HttpCall()>)

namespace {

BackendConfig config()
{
    BackendConfig c;
    c.baseUrl = QUrl(u"http://127.0.0.1:54321"_s);
    c.anonKey = u"anon"_s;
    return c;
}

using Build = std::function<HttpCall()>;

// Joins header, payload and signature with dots, as a JWT requires, and varies only the exp claim.
// The payload uses the URL alphabet without '=' padding, the form in which JWT parts are encoded.
QByteArray jwtWithExp(qint64 exp)
{
    const QByteArray payload = QByteArray(R"({"sub":"u1","exp":)") + QByteArray::number(exp) + '}';
    return "eyJhbGciOiJIUzI1NiJ9." + payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
           ".c2ln";
}

} // namespace

class AuthRequestTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    // Each row stores a closure rather than a finished call, so the builder runs inside
    // buildsTheCall. The bearer column holds the anon key for calls made before sign-in and the
    // access token for the two calls that act for a signed-in user, password-update and sign-out.
    void buildsTheCall_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("bearer");
        QTest::addColumn<QByteArray>("body");
        const QByteArray base = "http://127.0.0.1:54321/auth/v1/";
        // The address keeps its capitals and trailing space, so the builder must pass it on
        // unchanged, and the quotes in the password must arrive escaped in the JSON.
        QTest::newRow("password-sign-in")
            << Build([] { return buildPasswordSignIn(config(), u"Anna@Example.org "_s, u"p&ss=\"word\""_s); })
            << QByteArray("POST") << base + "token?grant_type=password" << QByteArray("anon")
            << QByteArray("{\"email\":\"Anna@Example.org "
                          "\",\"password\":\"p&ss=\\\"word\\\"\",\"gotrue_meta_security\":{\"captcha_token\":null}}");
        // The redirect address sits inside a query value, so its ':' and '/' must be escaped as
        // %3A and %2F.
        QTest::newRow("sign-up")
            << Build([] {
                   return buildSignUp(config(), u"a@b.de"_s, u"secret1"_s, u"http://localhost:3000/callback"_s,
                                      u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
               })
            << QByteArray("POST") << base + "signup?redirect_to=http%3A%2F%2Flocalhost%3A3000%2Fcallback"
            << QByteArray("anon")
            << QByteArray(
                   R"({"email":"a@b.de","password":"secret1","data":null,"gotrue_meta_security":{"captcha_token":null},)"
                   R"("code_challenge":"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM","code_challenge_method":"s256"})");
        QTest::newRow("password-reset")
            << Build([] {
                   return buildPasswordRecovery(config(), u"a@b.de"_s, u"http://localhost:3000/reset-callback"_s,
                                                u"challenge"_s);
               })
            << QByteArray("POST") << base + "recover?redirect_to=http%3A%2F%2Flocalhost%3A3000%2Freset-callback"
            << QByteArray("anon")
            << QByteArray(
                   R"({"email":"a@b.de","gotrue_meta_security":{"captcha_token":null},"code_challenge":"challenge","code_challenge_method":"s256"})");
        QTest::newRow("code-exchange") << Build([] { return buildCodeExchange(config(), u"c0de"_s, u"v3rifier"_s); })
                                       << QByteArray("POST") << base + "token?grant_type=pkce" << QByteArray("anon")
                                       << QByteArray(R"({"auth_code":"c0de","code_verifier":"v3rifier"})");
        QTest::newRow("refresh") << Build([] { return buildRefresh(config(), u"r1"_s); }) << QByteArray("POST")
                                 << base + "token?grant_type=refresh_token" << QByteArray("anon")
                                 << QByteArray(R"({"refresh_token":"r1"})");
        QTest::newRow("password-update") << Build([] {
            return buildPasswordUpdate(config(), u"access"_s, u"new pass"_s);
        }) << QByteArray("PUT") << base + "user"
                                         << QByteArray("access") << QByteArray(R"({"password":"new pass"})");
        QTest::newRow("sign-out") << Build([] { return buildSignOut(config(), u"access"_s); }) << QByteArray("POST")
                                  << base + "logout?scope=local" << QByteArray("access") << QByteArray("{}");
    }
    // URL and body are compared byte for byte, so the order of JSON keys, the explicit nulls and
    // the percent-escapes all count. The apikey header must be the anon key even in rows whose
    // bearer is an access token.
    void buildsTheCall()
    {
        QFETCH(Build, build);
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, bearer);
        QFETCH(QByteArray, body);
        const HttpCall call = build();
        QCOMPARE(call.verb, verb);
        QCOMPARE(call.request.url().toEncoded(), url);
        QCOMPARE(call.request.rawHeader("apikey"), QByteArray("anon"));
        QCOMPARE(call.request.rawHeader("Authorization"), "Bearer " + bearer);
        QCOMPARE(call.body, body);
    }

    // The expected text is "HTTP", the status, then the error code and the message where the body
    // has them. Both body shapes are covered: error_code with msg, and error with
    // error_description. An empty body leaves just "HTTP 503".
    void describesServiceErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong-password")
            << 400 << QByteArray(R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})")
            << u"HTTP 400 invalid_credentials: Invalid login credentials"_s;
        QTest::newRow("spent-refresh-token")
            << 400
            << QByteArray(
                   R"({"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})")
            << u"HTTP 400 refresh_token_already_used: Invalid Refresh Token: Already Used"_s;
        QTest::newRow("oauth-shape") << 400
                                     << QByteArray(
                                            R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})")
                                     << u"HTTP 400 invalid_grant: Invalid Refresh Token"_s;
        QTest::newRow("no-body") << 503 << QByteArray() << u"HTTP 503"_s;
        // Here error_code is an array nested 100000 levels deep instead of a string. The code must
        // drop out of the text while msg is still read, so neither the depth nor the wrong type
        // may cost the message.
        QTest::newRow("deeply-nested-code")
            << 400
            << QByteArray(R"({"error_code":)" + QByteArray(100000, '[') + QByteArray(100000, ']') +
                          R"(,"msg":"Invalid login credentials"})")
            << u"HTTP 400: Invalid login credentials"_s;
    }
    void describesServiceErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        const Failure failure = authFailure(HttpAnswer{status, body, {}});
        QCOMPARE(failure.detail, text);
        QCOMPARE(failure.httpStatus, status);
    }

    void makesS256Challenges()
    {
        // The example of RFC 7636, appendix B.
        QCOMPARE(codeChallenge(u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s),
                 u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
        // Two verifiers in a row must differ. RFC 7636 allows 43 to 128 characters, so 75 lies
        // within the range, and the pattern admits just the letters, digits, '-' and '_' that need
        // no escaping in a URL.
        const QString a = newCodeVerifier();
        const QString b = newCodeVerifier();
        QCOMPARE(a.size(), 75);
        QVERIFY(a != b);
        QVERIFY(QRegularExpression(u"^[A-Za-z0-9_-]+$"_s).match(a).hasMatch());
    }

    // An empty failure column marks a row that must parse. In the other rows expiresAt is a filler
    // 0 that readsSessions does not compare.
    void readsSessions_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("expiresAt");
        QTest::addColumn<QString>("failure");
        const qint64 now = 1767258000;
        const QByteArray user = R"("user":{"id":"8d0c","email":"anna@example.org"})";
        QTest::newRow("service-answer")
            << QByteArray(
                   R"({"access_token":"a","token_type":"bearer","expires_in":3600,"expires_at":1767261600,"refresh_token":"r",)" +
                   user + "}")
            << qint64(1767261600) << QString();
        // Neither expires_at nor expires_in is given, so the expiry must come from the exp claim
        // inside the access token.
        QTest::newRow("expiry-from-token")
            << QByteArray(R"({"access_token":")" + jwtWithExp(1767259000) + R"(","refresh_token":"r",)" + user + "}")
            << qint64(1767259000) << QString();
        // The token "a" carries no claims, so the lifetime is added to the current time:
        // 1767258000 + 60 = 1767258060.
        QTest::newRow("expiry-from-lifetime")
            << QByteArray(R"({"access_token":"a","expires_in":60,"refresh_token":"r",)" + user + "}") << now + 60
            << QString();
        // Adding the current time to the largest qint64 would overflow, which is undefined for
        // signed numbers. The expected expiry is therefore capped at that maximum.
        QTest::newRow("lifetime-too-long-to-count")
            << QByteArray(R"({"access_token":"a","expires_in":9223372036854775807,"refresh_token":"r",)" + user + "}")
            << std::numeric_limits<qint64>::max() << QString();
        QTest::newRow("no-access-token") << QByteArray(R"({"refresh_token":"r",)" + user + "}") << qint64(0)
                                         << u"no access token"_s;
        QTest::newRow("no-refresh-token")
            << QByteArray(R"({"access_token":"a","expires_in":60,)" + user + "}") << qint64(0) << u"no refresh token"_s;
        QTest::newRow("user-without-id") << QByteArray(
                                                R"({"access_token":"a","expires_in":60,"refresh_token":"r","user":{}})")
                                         << qint64(0) << u"no user"_s;
        // Text cut off in the middle of a token. The word "secret" lets readsSessions check that
        // the failure detail does not quote the input.
        QTest::newRow("not-json") << QByteArray("{\"access_token\":\"secret-a") << qint64(0) << u"not JSON"_s;
        QTest::newRow("empty") << QByteArray() << qint64(0) << u"not JSON"_s;
    }
    // The first parse gets the same time as now in the table. The second gets 0 on purpose: in the
    // row expiry-from-lifetime, a stored text holding just the lifetime would read back as 60
    // instead of 1767258060, so the absolute expiry must have been saved.
    void readsSessions()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, expiresAt);
        QFETCH(QString, failure);
        const auto session = parseSession(text, 1767258000);
        if (!failure.isEmpty()) {
            QVERIFY(!session.ok());
            QVERIFY2(session.failure().detail.contains(failure), qPrintable(session.failure().detail));
            QVERIFY(!session.failure().detail.contains(u"secret"_s));
            return;
        }
        // The conditional keeps a good session from being asked for its failure while the message
        // is put together.
        QVERIFY2(session.ok(), session.ok() ? "" : qPrintable(session.failure().detail));
        QCOMPARE(session.value().expiresAt, expiresAt);
        QCOMPARE(session.value().user.email, u"anna@example.org"_s);
        // The stored text carries the expiry and reads back to the same session.
        const auto again = parseSession(sessionJsonText(session.value()).toUtf8(), 0);
        QVERIFY(again.ok());
        QCOMPARE(again.value().expiresAt, expiresAt);
        QCOMPARE(again.value().refreshToken, u"r"_s);
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc file has to be included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AuthRequestTest)
#include "auth_request_test.moc"
