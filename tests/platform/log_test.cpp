/*
 * Checks that secrets are cut out of log text before anyone can read it. The first tests call
 * redact() directly, with texts that hide a secret and texts that must stay as they are. The later
 * ones log through appLogger() and look at the places where a record ends up: the capture, the
 * list of recent lines and the alert signal. Logger, recent lines and alert hub are shared by the
 * whole process, so these tests also see or leave behind each other's state.
 */
#include "platform/log.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

class LogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void redactsSecrets_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("secret");
        // A piece of the input that must survive, so that wiping the whole text would not pass.
        QTest::addColumn<QString>("kept");
        QTest::newRow("query-key") << u"Error transferring https://maps.example/elevation/json?locations=1,2&key=AIzaSyABC123 - server replied: Forbidden"_s
                                   << u"AIzaSyABC123"_s << u"server replied: Forbidden"_s;
        // The kept text shows the replacement itself: the name stays and the value becomes three
        // stars.
        QTest::newRow("query-key-last") << u"GET /api?key=k-99"_s << u"k-99"_s << u"GET /api?key=***"_s;
        QTest::newRow("bearer-header") << u"Authorization: Bearer abc.def-ghi"_s << u"abc.def-ghi"_s << u"Authorization"_s;
        // The value ends at the comma, so the word behind it has to remain readable.
        QTest::newRow("basic-header") << u"Authorization: Basic dXNlcjpodW50ZXIy, retry"_s << u"dXNlcjpodW50ZXIy"_s
                                      << u"retry"_s;
        QTest::newRow("token-scheme-header") << u"authorization: Token tok_987 sent"_s << u"tok_987"_s << u"sent"_s;
        QTest::newRow("quoted-basic-header") << uR"({"Authorization":"Basic dXNlcjpw"})"_s << u"dXNlcjpw"_s
                                             << u"Authorization"_s;
        // There is no header name here, and the scheme is in lower case.
        QTest::newRow("bare-bearer") << u"sent bearer tok_123 to host"_s << u"tok_123"_s << u"to host"_s;
        QTest::newRow("apikey-header") << u"apikey: anon-secret-value"_s << u"anon-secret-value"_s << u"apikey"_s;
        QTest::newRow("goog-header") << u"X-Goog-Api-Key: AIzaXYZ, other"_s << u"AIzaXYZ"_s << u"other"_s;
        // Two tokens stand in one object. This row looks for the second, so redaction must not
        // stop after the first match.
        QTest::newRow("json-tokens") << uR"({"access_token":"tok123","refresh_token":"ref456","user":{"id":"u1"}})"_s
                                     << u"ref456"_s << u"\"id\":\"u1\""_s;
        QTest::newRow("json-access") << uR"({"access_token" : "tok123"})"_s << u"tok123"_s << u"access_token"_s;
        QTest::newRow("json-password") << uR"({"email":"a@b.de","password":"hunter2"})"_s << u"hunter2"_s << u"a@b.de"_s;
        // In form data the value ends at the ampersand, and the next field is kept.
        QTest::newRow("form-password") << u"password=hunter2&email=a@b.de"_s << u"hunter2"_s << u"email=a@b.de"_s;
        // No name announces this token, so its shape alone must give it away. The middle part is
        // the one looked for.
        QTest::newRow("jwt-anywhere") << u"session eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln restored"_s
                                      << u"eyJzdWIiOiIxIn0"_s << u"restored"_s;
        QTest::newRow("upper-case-key") << u"https://x.example/a?KEY=SeCrEt"_s << u"SeCrEt"_s << u"x.example"_s;
    }
    void redactsSecrets()
    {
        QFETCH(QString, input);
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        const QString out = redact(input);
        QVERIFY2(!out.contains(secret), qPrintable(out));
        QVERIFY2(out.contains(kept), qPrintable(out));
    }

    void leavesOrdinaryTextAlone_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("wrong-password") << u"Wrong password"_s;
        // Contains "key" as a word and inside another word, but without a value after it, so
        // nothing may be replaced.
        QTest::newRow("monkey") << u"the keyboard is a key part"_s;
        QTest::newRow("log-line") << u"DatabaseBackendSupabase - placeLoad: 500 Internal Server Error"_s;
    }
    void leavesOrdinaryTextAlone()
    {
        QFETCH(QString, input);
        QCOMPARE(redact(input), input);
    }

    void everySinkSeesRedactedText()
    {
        Test::LogCapture capture;
        // The record holds two secrets in different forms, an address parameter and a header, and
        // both must be gone.
        appLogger()->error("RoutingCalculationsBackendGoogle - routingCalculation: {}",
                           u"Error transferring https://r.example/v2?key=AIzaSECRET - Authorization: Bearer tokSECRET"_s);
        QCOMPARE(capture.errors().size(), 1);
        QVERIFY(!capture.errors().first().contains(u"SECRET"_s));
        const auto lines = recentLogLines(5);
        QVERIFY(!lines.empty());
        // The newest line comes last. Finding the text in it shows that the next check looks at
        // the right record.
        QVERIFY(lines.back().contains(u"routingCalculation"_s));
        QVERIFY(!lines.back().contains(u"SECRET"_s));
    }

    void theViewerKeepsTheLastLinesInOrder()
    {
        for (int i = 0; i < 2005; ++i)
            appLogger()->info("kept line {}", i);
        const auto all = recentLogLines();
        QCOMPARE(all.size(), size_t(2000));
        QVERIFY(all.front().endsWith(u"info kept line 5"_s));
        QVERIFY(all.back().endsWith(u"info kept line 2004"_s));
        // A smaller count takes the newest lines but still lists the older one first.
        const auto last = recentLogLines(2);
        QCOMPARE(last.size(), size_t(2));
        QVERIFY(last[0].endsWith(u"kept line 2003"_s));
        QVERIFY(last[1].endsWith(u"kept line 2004"_s));
    }

    void errorRecordsRaiseAnAlert()
    {
        // The hub is one object for the whole process, so alerts are switched on for this test
        // only.
        LogAlertHub::instance().setEnabled(true);
        QSignalSpy alerts(&LogAlertHub::instance(), &LogAlertHub::alert);
        appLogger()->info("just information");
        appLogger()->warn("a warning");
        appLogger()->error("placeLoad failed: key=abc123");
        // Switched off before the comparisons, because a failed one leaves the function at once
        // and would skip this line.
        LogAlertHub::instance().setEnabled(false);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.at(0).at(0).toString(), u"Error occurred"_s);
        // The alert carries the bare message, without the level that the recent lines show, and it
        // is redacted as well.
        QCOMPARE(alerts.at(0).at(1).toString(), u"placeLoad failed: key=***"_s);
    }
};

QTEST_GUILESS_MAIN(LogTest)
#include "log_test.moc"
