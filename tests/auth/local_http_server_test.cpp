/*
 * Starts the redirect server, sends it HTTP requests and checks three things: the answer, the
 * observable values signUpCallbackReceived and redirectCode, and the log. The server's state is
 * global, so init and cleanup reset it around each test and each table row. Requests go through
 * get, which waits for the coroutine fetch and returns a plain Answer. A status of 0 means that no
 * HTTP answer came, which is how the tests recognise a refused connection.
 */
#include "auth/local_http_server.h"
#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

#include <qcoro/qcoronetworkreply.h>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Holds copies of what the tests need, so it outlives the network reply. The status stays 0 when
// the reply has no HTTP status code.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// The url is taken by value so that it lives in the coroutine's frame across the co_await; the
// network manager is a bare pointer and must outlive the task. Redirects are not followed, so the
// status is that of the server's own first answer.
QCoro::Task<Answer> fetch(QNetworkAccessManager *network, QUrl url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(co_await network->get(request));
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    co_return answer;
}

/** A port that nobody listens on right now. */
quint16 freePort()
{
    // Port 0 lets the system pick a free port. The probe closes when the function returns, which
    // frees the number for the server under test.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

/** The redirect server over real loopback HTTP: what each redirect changes, what it answers, and
 *  how start and stop behave. */
class LocalHttpServerTest : public QObject {
    Q_OBJECT
private:
    QNetworkAccessManager m_network;

    // Addresses the port the server reports at the time of the call, so a test that has stopped or
    // reset the server must set the port first. The URL is parsed as already encoded text, which
    // lets an escape such as %2B reach the server unchanged.
    Answer get(const QString &host, const QString &pathAndQuery)
    {
        const QUrl url = QUrl::fromEncoded(
            (u"http://"_s + host + u':' + QString::number(LocalHttpServer::port()) + pathAndQuery).toUtf8());
        return Test::await(fetch(&m_network, url));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    }

    // The order matters: resetForTests puts the port back to 3000, so setPort(0) has to follow it
    // and come before the start. With 0 the system picks the port, and port() must then report the
    // real number. If a check here fails, QtTest skips the test function.
    void init()
    {
        LocalHttpServer::resetForTests();
        LocalHttpServer::setPort(0);
        Test::await(LocalHttpServer::startLocalRedirectServer());
        QVERIFY(localRedirectServerRunning());
        QVERIFY(LocalHttpServer::port() != 0);
    }

    // English is restored because answersInTheCurrentLanguage switches to German, and
    // redirectChangesTheValues compares the English text.
    void cleanup()
    {
        LocalHttpServer::resetForTests();
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    }

    void redirectChangesTheValues_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("pathAndQuery");
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("errorLogged");

        QTest::newRow("sign-up-confirmation") << u"localhost"_s << u"/callback?code=abc"_s << true << u"abc"_s << false;
        QTest::newRow("reset-keeps-further-parameters")
            << u"localhost"_s << u"/reset-callback?code=A&x=B"_s << false << u"A&x=B"_s << false;
        QTest::newRow("percent-escapes-kept")
            << u"localhost"_s << u"/reset-callback?code=a%2Bb"_s << false << u"a%2Bb"_s << false;
        QTest::newRow("callback-without-query") << u"localhost"_s << u"/callback"_s << false << QString() << true;
        QTest::newRow("browser-icon") << u"localhost"_s << u"/favicon.ico"_s << false << QString() << true;
        QTest::newRow("other-path-with-query") << u"localhost"_s << u"/other?code=z"_s << false << QString() << false;
        QTest::newRow("numeric-loopback-host")
            << u"127.0.0.1"_s << u"/callback?code=abc"_s << false << QString() << false;
    }
    void redirectChangesTheValues()
    {
        QFETCH(QString, host);
        QFETCH(QString, pathAndQuery);
        QFETCH(bool, signUp);
        QFETCH(QString, code);
        QFETCH(bool, errorLogged);

        Test::LogCapture log;
        const Answer answer = get(host, pathAndQuery);

        // The browser gets the same page in every row, even when the redirect is ignored or logged
        // as an error. The type is compared by its beginning, which leaves room for a charset
        // after it.
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("You can now switch back to the app."));
        QVERIFY(answer.contentType.startsWith("text/plain"));
        QCOMPARE(signUpCallbackReceived().value(), signUp);
        QCOMPARE(redirectCode().value(), code);
        // Compares both ways: a row with errorLogged false also fails if the error line does
        // appear.
        QCOMPARE(log.contains(u"❌ Error on process the redirection: "_s), errorLogged);
        QVERIFY(!log.contains(u"abc"_s)); // the code is never logged
    }

    // The first redirect changes the flag from false to true and the code from empty to "abc", so
    // each listener runs once, the flag's first. The second sets equal values, which must not
    // notify anyone, so the list still has two entries.
    void sameRedirectTwiceRunsNoListenerTheSecondTime()
    {
        QStringList calls;
        signUpCallbackReceived().addListener([&calls](const bool &value) {
            // The flag is set first: the code is still the former one when its listeners run.
            calls << u"signUp %1 code '%2'"_s.arg(value).arg(redirectCode().value());
        });
        redirectCode().addListener([&calls](const QString &value) { calls << u"code "_s + value; });

        QCOMPARE(get(u"localhost"_s, u"/callback?code=abc"_s).status, 200);
        QCOMPARE(get(u"localhost"_s, u"/callback?code=abc"_s).status, 200);

        QCOMPARE(calls, QStringList({u"signUp 1 code ''"_s, u"code abc"_s}));
        QCOMPARE(lastRedirectKind(), RedirectKind::signUp);
    }

    void answersInTheCurrentLanguage()
    {
        setLanguageTexts(globalData().languageTexts, AppLanguages::de, nullptr);
        const Answer answer = get(u"localhost"_s, u"/reset-callback?code=x"_s);
        QCOMPARE(QString::fromUtf8(answer.body), u"Du kannst jetzt zurück zur App wechseln."_s);
    }

    // A fixed port makes both starts aim at the same number, so the second finds it taken. Its
    // failure shows up in the log and not as an exception, and the request afterwards proves that
    // the first server still answers.
    void secondStartFailsAtTheBindAndKeepsTheFirstServer()
    {
        LocalHttpServer::resetForTests();
        LocalHttpServer::setPort(freePort());
        Test::await(LocalHttpServer::startLocalRedirectServer());
        QVERIFY(localRedirectServerRunning());

        Test::LogCapture log;
        Test::await(LocalHttpServer::startLocalRedirectServer());
        QVERIFY(log.contains(
            u"info: LocalHttpServer - startLocalRedirectServer: ❌ Error on start the local redirect server: "_s));
        QVERIFY(localRedirectServerRunning());
        QCOMPARE(get(u"localhost"_s, u"/callback?code=still-served"_s).status, 200);
        QCOMPARE(redirectCode().value(), u"still-served"_s);
    }

    void stopEndsListeningAndEnsureStartsAgain()
    {
        // Remembered before the stop, because the later request must go to the port that was just
        // closed for its refusal to mean anything.
        const quint16 port = LocalHttpServer::port();
        Test::LogCapture log;
        Test::await(LocalHttpServer::stopLocalRedirectServer());
        QVERIFY(!localRedirectServerRunning());
        QVERIFY(log.contains(
            u"info: LocalHttpServer - stopLocalRedirectServer: Local server on http://localhost:%1 would be stopped "_s
                .arg(port)));
        LocalHttpServer::setPort(port);
        QCOMPARE(get(u"localhost"_s, u"/callback?code=late"_s).status, 0); // refused
        QVERIFY(!signUpCallbackReceived().value());

        Test::await(ensureLocalRedirectServer());
        QVERIFY(localRedirectServerRunning());
        // Drops the lines logged so far, so the next check sees only what the second ensure call
        // writes.
        log.clear();
        Test::await(ensureLocalRedirectServer()); // running: no second start
        QVERIFY(!log.contains(u"startLocalRedirectServer"_s));
        QCOMPARE(get(u"localhost"_s, u"/callback?code=again"_s).status, 200);
        QCOMPARE(redirectCode().value(), u"again"_s);
    }

    // The server depends on a module looked up by name. With an unknown name the start must end
    // like a failed bind: not running, the same log prefix, and the reason kept in startError.
    // After a reset and a good start that reason must be empty again.
    void startWithoutTheModuleFailsLikeAFailedBind()
    {
        LocalHttpServer::resetForTests();
        LocalHttpServer::setModuleName(u"absent"_s);
        LocalHttpServer::setPort(0);
        Test::LogCapture log;
        Test::await(LocalHttpServer::startLocalRedirectServer());
        QVERIFY(!localRedirectServerRunning());
        QVERIFY2(LocalHttpServer::startError().startsWith(u"The module absent is missing"_s),
                 qPrintable(LocalHttpServer::startError()));
        QVERIFY(log.contains(u"info: LocalHttpServer - startLocalRedirectServer: ❌ Error on start the local redirect "
                             u"server: The module absent is missing"_s));

        // The default module serves again after a reset.
        LocalHttpServer::resetForTests();
        LocalHttpServer::setPort(0);
        Test::await(ensureLocalRedirectServer());
        QVERIFY(localRedirectServerRunning());
        QVERIFY(LocalHttpServer::startError().isEmpty());
        QCOMPARE(get(u"localhost"_s, u"/callback?code=from-module"_s).status, 200);
        QCOMPARE(redirectCode().value(), u"from-module"_s);
    }

    // Sends a request to each IPv4 address of this machine outside loopback and expects no answer.
    // On a machine without such an address the loop checks nothing, so the number tried is printed
    // at the end.
    void listensOnLoopbackOnly()
    {
        const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
        int tried = 0;
        for (const QHostAddress &address : addresses) {
            if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            ++tried;
            const Answer answer = get(address.toString(), u"/callback?code=from-outside"_s);
            QCOMPARE(answer.status, 0);
        }
        QVERIFY(redirectCode().value().isEmpty());
        qInfo("tried %d non-loopback addresses", tried);
    }

    // init asked for port 0, so the URLs must carry the number the system chose. After a reset
    // they fall back to port 3000, even though no server has been started.
    void callbackUrlsNameTheBoundPort()
    {
        const QString port = QString::number(LocalHttpServer::port());
        QCOMPARE(LocalHttpServer::callbackUrl(), u"http://localhost:"_s + port + u"/callback"_s);
        QCOMPARE(LocalHttpServer::resetCallbackUrl(), u"http://localhost:"_s + port + u"/reset-callback"_s);
        LocalHttpServer::resetForTests();
        QCOMPARE(LocalHttpServer::callbackUrl(), u"http://localhost:3000/callback"_s);
    }
};

QTEST_GUILESS_MAIN(LocalHttpServerTest)
#include "local_http_server_test.moc"
