#include "account_test_support.h"

#include "app/password_change_screen_controller.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QTcpServer>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

/** The password change against the backend stand-in and the local redirect server: the reset link,
 *  the exchange of its code, the new password, and a second reset in the same run. */
class PasswordChangeTest : public QObject {
    Q_OBJECT
private:
    // Created in initTestCase() and released in cleanupTestCase(), so fixture() may be used only
    // between the two.
    std::unique_ptr<Test::AccountEnvironment> m_env;

    Test::BackendFixture &fixture() { return m_env->fixture(); }

    int requestsTo(const QString &path, const QByteArray &method = "POST")
    {
        // Counts exact matches of path and method in the log. Cases clear the log first, so that
        // requests from their own preparation do not count.
        int count = 0;
        for (const auto &request : fixture().requestLog())
            count += request.path == path && request.method == method;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_env = std::make_unique<Test::AccountEnvironment>();
    }
    void init()
    {
        m_env->reset();
        // The port has to be set before the server starts. Port 0 is the usual way to ask the
        // system for a free one, so the cases do not depend on a fixed port.
        LocalHttpServer::setPort(0);
        Test::await(LocalHttpServer::startLocalRedirectServer());
    }
    void cleanup() { m_env->tearDown(); }
    void cleanupTestCase() { m_env.reset(); }

    void secondResetInOneRunReachesThePasswordPhaseAgain()
    {
        const auto user = fixture().newUser(u"reset"_s);
        // Both rounds use the same account in the same process, but a new view and screen, so the
        // message counts start from zero while state shared by the process carries over.
        for (int round = 1; round <= 2; ++round) {
            fixture().mailIntervalPassed(user.email); // the service mails an address once a minute
            Test::FakeAccountView view;
            PasswordChangeScreenController screen(view);
            // Blanks around the address show the two treatments apart: the message repeats the
            // text as typed, the request carries it trimmed.
            const QString typed = u"  "_s + user.email + u" "_s;
            screen.email.setText(typed);
            fixture().clearRequestLog();

            Test::await(screen.sendPasswordResetLink());

            QCOMPARE(view.messages.size(), 1);
            QCOMPARE(view.messages[0].title, u"Password change link send"_s);
            QCOMPARE(view.messages[0].text, u"An e-mail with a password change link has been sent to: "_s + typed);
            // The quote directly after the address is the end of the JSON string, so a trailing
            // blank would make this check fail.
            QVERIFY(fixture().requestLog().last().body.contains(user.email.toUtf8() + '"')); // sent trimmed
            // Still the first phase: an earlier reset's success does not count for this one.
            QVERIFY(!screen.resetCompleted());
            // Pressed too early on purpose: the message has to come without any PUT to the
            // service.
            Test::await(screen.changePassword());
            QCOMPARE(view.messages.size(), 2);
            QVERIFY(view.messages[1].text.endsWith(u"Not logged in."_s));
            QCOMPARE(requestsTo(u"/auth/v1/user"_s, "PUT"), 0);

            const QUrl redirect = Test::followMailLink(fixture(), user.email, u"recovery"_s);
            QCOMPARE(redirect.path(), u"/reset-callback"_s);
            // The redirect is answered before the code has necessarily been exchanged, so the
            // phase change is waited for.
            QVERIFY(QTest::qWaitFor([&] { return screen.resetCompleted(); }));

            screen.password.setText(u"   "_s); // blanks only: sent as empty text and refused
            Test::await(screen.changePassword());
            QCOMPARE(view.messages.size(), 3);
            QCOMPARE(view.messages[2].title, u"Unfortunately an error has occurred:"_s);
            // A refused password must not throw the user back to the first phase; the same reset
            // is used for the next attempt.
            QVERIFY(screen.resetCompleted());

            // A different password per round, new-secret-1 and then new-secret-2, so the sign-in
            // at the end of round 2 cannot succeed with the password from round 1.
            const QString newPassword = u"new-secret-%1"_s.arg(round);
            screen.password.setText(u" "_s + newPassword + u" "_s);
            Test::await(screen.changePassword());
            QCOMPARE(view.messages.size(), 4);
            QCOMPARE(view.messages[3].title, u"Password change"_s);
            QCOMPARE(view.messages[3].text, u"Password would be changed"_s);
            // Exactly one close after four messages: neither the sent link nor the two failed
            // attempts closed the screen.
            QCOMPARE(view.closes, 1);
            QCOMPARE(fixture().signIn(user.email, newPassword).userId, user.userId);
        }
    }

    void aResetAskedAgainTooSoonSaysToWaitAndTheFirstLinkStillWorks()
    {
        const auto user = fixture().newUser(u"soon"_s);
        Test::FakeAccountView view;
        PasswordChangeScreenController screen(view);
        screen.email.setText(user.email);
        Test::await(screen.sendPasswordResetLink());
        QCOMPARE(view.messages.size(), 1);

        // Within the minute in which the service mails an address once: it refuses with 429.
        setLanguageTexts(globalData().languageTexts, AppLanguages::de, nullptr);
        // The texts were switched to German just before, so the message also shows that the
        // refusal is translated and not passed on in the service's words.
        Test::await(screen.sendPasswordResetLink());
        QCOMPARE(view.messages.size(), 2);
        QCOMPARE(view.messages[1].title, u"Es ist leider ein Fehler aufgetreten:"_s);
        QCOMPARE(view.messages[1].text, u"In kurzer Zeit wurden zu viele E-Mails angefordert. Bitte warten Sie "
                                        u"etwas und versuchen Sie es erneut."_s);
        QVERIFY(!screen.isBusy());
        // The refused request produced no second mail, so the link followed below is the one from
        // the first request.
        QCOMPARE(fixture().mailbox(user.email).size(), 1);

        // The mail that came still leads to the password phase.
        Test::followMailLink(fixture(), user.email, u"recovery"_s);
        QVERIFY(QTest::qWaitFor([&] { return screen.resetCompleted(); }));
        screen.password.setText(u"after-the-wait-1"_s);
        Test::await(screen.changePassword());
        QCOMPARE(view.messages.size(), 3);
        QCOMPARE(view.closes, 1);
        QCOMPARE(fixture().signIn(user.email, u"after-the-wait-1"_s).userId, user.userId);
    }

    void linkFollowedWhileTheDialogIsOpenStillCounts()
    {
        const auto user = fixture().newUser(u"early"_s);
        Test::FakeAccountView view;
        PasswordChangeScreenController screen(view);
        screen.email.setText(user.email);
        // Has to be set before the request, since it runs inside sendPasswordResetLink() while the
        // message about the sent mail is open. The reset therefore completes before that call
        // returns.
        view.whileMessageShown = [&] {
            Test::followMailLink(fixture(), user.email, u"recovery"_s);
            // A failing QVERIFY here leaves only the lambda, not the test case, and so the state
            // is checked again after the call.
            QVERIFY(QTest::qWaitFor([] { return passwordResetCompleted().value(); }));
        };

        Test::await(screen.sendPasswordResetLink());

        // Whatever sendPasswordResetLink() does after its message closes must not clear a
        // completion that arrived meanwhile.
        QVERIFY(screen.resetCompleted());
    }

    void oneRedirectIsExchangedOnceHoweverOftenTheListenerWasAsked()
    {
        const auto user = fixture().newUser(u"once"_s);
        Test::FakeAccountView firstView;
        // Held by pointer so that it can be destroyed in the middle of the case, after its request
        // has asked for the listener once.
        auto first = std::make_unique<PasswordChangeScreenController>(firstView);
        first->email.setText(user.email);
        Test::await(first->sendPasswordResetLink());
        first.reset(); // the screen was left with its back button
        // Without this the second request would be refused for coming within the same minute.
        fixture().mailIntervalPassed(user.email);

        Test::FakeAccountView view;
        PasswordChangeScreenController screen(view);
        screen.email.setText(user.email);
        Test::await(screen.sendPasswordResetLink());
        // Asks for the listener once more directly, after the two screens. One redirect still has
        // to lead to one exchange.
        CallbackHandler::passwordResetHandler();
        fixture().clearRequestLog();
        Test::LogCapture log;

        const QUrl redirect = Test::followMailLink(fixture(), user.email, u"recovery"_s);
        QVERIFY(QTest::qWaitFor([&] { return screen.resetCompleted(); }));
        QCOMPARE(m_env->tokenRequests(u"pkce"_s), 1);
        QVERIFY(log.errors().isEmpty());

        // The same redirect again (the browser reloads the page): nothing is exchanged twice.
        QNetworkAccessManager network;
        // The pointer and the URL are parameters, so they live in the coroutine frame and not in
        // the temporary lambda. Awaiting the reply ensures that the repeated redirect has been
        // answered before the exchanges are counted again.
        Test::await([](QNetworkAccessManager *n, QUrl url) -> QCoro::Task<> {
            const QNetworkRequest request(url);
            std::unique_ptr<QNetworkReply> reply(co_await n->get(request));
        }(&network, redirect));
        QCOMPARE(m_env->tokenRequests(u"pkce"_s), 1);
        QVERIFY(screen.resetCompleted());
    }

    void failedExchangeKeepsTheFirstPhaseAndIsLogged()
    {
        const auto user = fixture().newUser(u"failed"_s);
        Test::FakeAccountView view;
        PasswordChangeScreenController screen(view);
        screen.email.setText(user.email);
        Test::await(screen.sendPasswordResetLink());
        Test::LogCapture log;

        // Hands the redirect to the handler directly, without a browser or a mail link, with a
        // code the service never issued.
        LocalHttpServer::redirectRequestHandler(LocalHttpServer::resetCallbackUrl() + u"?code=not-a-code"_s);
        // The logged error marks the end of the exchange. Without waiting for it, the check below
        // would pass simply because nothing had happened yet.
        QVERIFY(QTest::qWaitFor([&] { return log.contains(u"error: CallbackHandler - passwordResetHandler: "_s); }));
        QVERIFY(!screen.resetCompleted());
    }

    void secondPressWhileTheRequestRunsSendsNothing()
    {
        const auto user = fixture().newUser(u"twice"_s);
        Test::FakeAccountView view;
        PasswordChangeScreenController screen(view);
        screen.email.setText(user.email);
        fixture().clearRequestLog();

        // A QCoro task starts at once and runs to its first suspension, so the screen is already
        // busy when the call returns.
        QCoro::Task<> running = screen.sendPasswordResetLink();
        QVERIFY(screen.isBusy());
        Test::await(screen.sendPasswordResetLink());
        // Tasks can only be moved. The first request is finished here, before the requests and
        // messages are counted.
        Test::await(std::move(running));

        QCOMPARE(requestsTo(u"/auth/v1/recover"_s), 1);
        QCOMPARE(view.messages.size(), 1);
        QVERIFY(!screen.isBusy());
    }

    void resetWithTheLinkPortTakenSaysSoAndSendsNothing()
    {
        const auto user = fixture().newUser(u"porttaken"_s);
        // init() has already started the redirect server, so it is reset here before it is pointed
        // at the occupied port.
        LocalHttpServer::resetForTests();
        QTcpServer squatter; // another program on the port of the link receiver
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        // The squatter listens on a port chosen by the system and keeps it until the end of the
        // case; the message has to name that same number.
        LocalHttpServer::setPort(squatter.serverPort());
        Test::FakeAccountView view;
        PasswordChangeScreenController screen(view);
        screen.email.setText(user.email);
        fixture().clearRequestLog();

        Test::await(screen.sendPasswordResetLink());

        QCOMPARE(view.messages.size(), 1);
        QCOMPARE(view.messages[0].title, u"Password change link send"_s);
        QVERIFY(view.messages[0].text.endsWith(u"Port: "_s + QString::number(squatter.serverPort())));
        // The port is tried before the service is asked: a mailed link would have no receiver on
        // this computer.
        QCOMPARE(requestsTo(u"/auth/v1/recover"_s), 0);
        QVERIFY(fixture().mailbox(user.email).isEmpty());
        QVERIFY(!screen.isBusy());
    }

    void invalidEmailIsRefusedBeforeAnythingIsSent()
    {
        Test::FakeAccountView view;
        PasswordChangeScreenController screen(view);
        // No at sign and no domain, so the address fails the format check and no account is needed
        // for the case.
        screen.email.setText(u"anna"_s);
        fixture().clearRequestLog();
        Test::await(screen.sendPasswordResetLink());
        QCOMPARE(view.messages.size(), 1);
        QCOMPARE(view.messages[0].title, u"Error on the register process"_s);
        QCOMPARE(requestsTo(u"/auth/v1/recover"_s), 0);
    }
};

// Runs with a QCoreApplication only: the controllers are tested through the fake view, without
// windows.
QTEST_GUILESS_MAIN(PasswordChangeTest)
#include "password_change_test.moc"
