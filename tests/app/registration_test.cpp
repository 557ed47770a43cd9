#include "account_test_support.h"

#include "app/login_screen_controller.h"
#include "app/registration_screen_controller.h"
#include "model/uuid.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/language_selector.h"

#include <QTcpServer>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

QString uniqueEmail(const QString &name)
{
    return name + u'-' + newUuid().left(8) + u"@Velumo.test"_s;
}

} // namespace

/** The registration against the backend stand-in: the checks of the input, the sign-up with its
 *  confirmation link through the local redirect server, and the account's first log-ins. */
class RegistrationTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Test::AccountEnvironment> m_env;

    Test::BackendFixture &fixture() { return m_env->fixture(); }

    static void fill(RegistrationScreenController &form, const QString &name, const QString &email,
                     const QString &password, const QString &repeat)
    {
        // The address fields are the same for every form, and later checks compare the stored row
        // with exactly these values. The ß and the ü also show that text beyond ASCII survives the
        // way to the database and back.
        form.name.setText(name);
        form.street.setText(u"Hauptstraße 1"_s);
        form.postcode.setText(u"80331"_s);
        form.city.setText(u"München"_s);
        form.phoneNumber.setText(u"+49 89 1234"_s);
        form.email.setText(email);
        form.password.setText(password);
        form.passwordRepeat.setText(repeat);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_env = std::make_unique<Test::AccountEnvironment>();
    }
    // Does not start the redirect server or set a port; cases that depend on the port do so
    // themselves.
    void init() { m_env->reset(); }
    void cleanup() { m_env->tearDown(); }
    void cleanupTestCase() { m_env.reset(); }

    void validationStopsAtTheFirstFailure_data()
    {
        // Qt Test finds this function by the suffix _data and runs the test of the same name once
        // per row, with init() and cleanup() around each.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email"); // "{taken}": an address that has a user row, typed otherwise
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message"); // empty: accepted

        const QString missingName = u"Missing user name, please insert a username"_s;
        const QString badEmail =
            u"The e-mail address is not correct, please enter an address in the format ADDRESS@DOMAIN!"_s;
        const QString badPassword =
            u"The passwords you entered do not match or is shorter than 6 characters, please check your input!"_s;
        // Fails the name, address and password checks at once, but only the message about the name
        // may appear, which fixes the order of the checks.
        QTest::newRow("all-empty") << QString() << QString() << QString() << QString() << missingName;
        QTest::newRow("name-of-blanks") << u"   "_s << u"a@b.de"_s << u"123456"_s << u"123456"_s << missingName;
        QTest::newRow("single-letter-top-level") << u"Anna"_s << u"a@b.c"_s << u"123456"_s << u"123456"_s << badEmail;
        QTest::newRow("five-characters") << u"Anna"_s << u"a@b.de"_s << u"12345"_s << u"12345"_s << badPassword;
        // Six characters long and equal in both fields, yet refused: blanks do not count towards
        // the length.
        QTest::newRow("six-blanks") << u"Anna"_s << u"a@b.de"_s << u"      "_s << u"      "_s << badPassword;
        // The repeat differs only by its last blank, so the two passwords have to be compared as
        // typed and not trimmed.
        QTest::newRow("repeat-with-trailing-blank")
            << u"Anna"_s << u"a@b.de"_s << u"123456"_s << u"123456 "_s << badPassword;
        QTest::newRow("taken-in-other-case") << u"Anna"_s << u"{taken}"_s << u"123456"_s << u"123456"_s
                                             << u"User with this e-mail address already exists!"_s;
        // The shortest accepted password, an address with several sub-domains, and blanks around
        // the address, which the check has to tolerate.
        QTest::newRow("six-characters-sub-domains")
            << u"Anna"_s << u" new.user@mail.example.co.uk "_s << u"123456"_s << u"123456"_s << QString();
    }
    void validationStopsAtTheFirstFailure()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, message);
        // An account alone is not enough for this row, so a user row is added as well. Upper case
        // and a trailing blank then make the typed address differ from the stored one, and the
        // lookup still has to find it.
        if (email == u"{taken}"_s) {
            const auto owner = fixture().newUser(u"taken"_s);
            m_env->addUserRow(owner);
            email = owner.email.toUpper() + u' ';
        }
        // Selection and texts are set to different languages on purpose: the messages are expected
        // in English, while the record has to carry the selected German.
        selectLanguage(u"de"_s); // the language chosen on the screen goes into the record
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        Test::FakeAccountView view;
        RegistrationScreenController form(view);
        fill(form, name, email, password, repeat);

        const bool accepted = Test::await(form.validateInput());

        // An empty message column stands for acceptance, so one comparison covers both outcomes.
        QCOMPARE(accepted, message.isEmpty());
        if (!accepted) {
            QCOMPARE(view.messages.size(), 1);
            QCOMPARE(view.messages[0].title, u"Error on the register process"_s);
            QCOMPARE(view.messages[0].text, message);
            return;
        }
        QVERIFY(view.messages.isEmpty());
        const UserData &user = form.newUser();
        QCOMPARE(user.modelState, ModelState::filled);
        // The blanks around the address are still there: the new user's record keeps the text as
        // typed, although the check accepted it.
        QCOMPARE(user.email, email); // as typed
        QCOMPARE(user.name, name);
        QCOMPARE(user.address, u"Hauptstraße 1"_s);
        QCOMPARE(user.language, AppLanguages::de);
        QVERIFY(user.denyAllSocialContacts);
        // Both ids are present after validation alone, before any sign-up, and they must not be
        // the same value.
        QVERIFY(!user.id.isEmpty() && !user.sessionId.isEmpty() && user.id != user.sessionId);
    }

    void refusedSignUpShowsTheErrorAndKeepsTheInput_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");

        // The same address signed up again within the minute in which the service mails it once.
        QTest::newRow("mail-again-too-soon")
            << u"too-soon"_s << u"en"_s
            << u"Too many e-mails have been requested in a short time. Please wait a little and try again."_s;
        QTest::newRow("mail-again-too-soon-de")
            << u"too-soon"_s << u"de"_s
            << u"In kurzer Zeit wurden zu viele E-Mails angefordert. Bitte warten Sie etwas und versuchen Sie es erneut."_s;
        QTest::newRow("service-fails") << u"fault"_s << u"en"_s
                                       << u"Something went wrong during registration. HTTP 500: injected fault"_s;
    }

    void refusedSignUpShowsTheErrorAndKeepsTheInput()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, language);
        QFETCH(QString, message);
        // With port 0 the receiver of the link can take any free port, so the refusals below come
        // from the service and not from an occupied port.
        LocalHttpServer::setPort(0);
        const QString email = uniqueEmail(u"refused"_s);
        // The first sign-up succeeds and uses up the one mail allowed per minute; the form under
        // test then signs up the same address again. The other rows instead make the service
        // answer the sign-up with status 500.
        if (refusal == u"too-soon"_s) {
            Test::FakeAccountView first;
            RegistrationScreenController form(first);
            fill(form, u"Anna"_s, email, u"secret-1"_s, u"secret-1"_s);
            Test::await(form.registerUser());
            QCOMPARE(first.closes, 1);
        } else {
            fixture().backend().server().addFault(standin::Fault::withStatus("POST", u"/auth/v1/signup"_s, 500));
        }
        // Set after the first sign-up, so that the language of the row applies to the refused
        // attempt.
        setLanguageTexts(globalData().languageTexts, language == u"de"_s ? AppLanguages::de : AppLanguages::en,
                         nullptr);
        Test::FakeAccountView view;
        RegistrationScreenController form(view);
        fill(form, u"Anna"_s, email, u"secret-2"_s, u"secret-2"_s);

        Test::await(form.registerUser());

        QCOMPARE(view.messages.size(), 1);
        QCOMPARE(view.messages[0].title, globalData().languageTexts.errorOccurred);
        QCOMPARE(view.messages[0].text, message);
        QCOMPARE(view.closes, 0);
        // The screen stays open with its input after a refusal, so the user can try again without
        // typing everything anew.
        QCOMPARE(form.password.text(), u"secret-2"_s);
        QVERIFY(!form.isBusy());
        // For a sign-up repeated too soon, the one mail is that of the first attempt; for the
        // failing service there is none.
        QCOMPARE(fixture().mailbox(email).size(), refusal == u"too-soon"_s ? 1 : 0);
        // The backend is shared by the cases, so the injected status must not reach the next
        // sign-up.
        fixture().backend().server().clearFaults();
    }

    void registrationWithTheLinkPortTakenSaysSoAndCreatesNothing()
    {
        QTcpServer squatter; // another program on the port of the link receiver
        // Port 0 lets the system choose, and serverPort() then gives the number that the app is
        // made to use and that the message has to name.
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        LocalHttpServer::setPort(squatter.serverPort());
        Test::FakeAccountView view;
        RegistrationScreenController form(view);
        const QString email = uniqueEmail(u"porttaken"_s);
        fill(form, u"Paul Port"_s, email, u"secret-1"_s, u"secret-1"_s);

        Test::await(form.registerUser());

        QCOMPARE(view.messages.size(), 1);
        QCOMPARE(view.messages[0].title, u"Error on the register process"_s);
        QVERIFY2(view.messages[0].text.endsWith(u"Port: "_s + QString::number(squatter.serverPort())),
                 qPrintable(view.messages[0].text));
        QCOMPARE(view.closes, 0);
        QVERIFY(!form.isBusy());
        QCOMPARE(form.password.text(), u"secret-1"_s);
        // No account, no mail, no row: nothing that could never be finished.
        QVERIFY(fixture().mailbox(email).isEmpty());
        // The account of the service and the app's own user row are separate tables, so both are
        // checked. lower() on both sides finds the address in whatever case it was stored.
        QVERIFY(fixture().sqlRows(u"SELECT id FROM auth.users WHERE lower(email) = lower($1)"_s, {email}).empty());
        QVERIFY(fixture().sqlRows(u"SELECT id FROM public.\"userData\" WHERE email = lower($1)"_s, {email}).empty());
    }

    void anAccountConfirmedElsewhereGetsItsRowFromTheSignUpAtItsFirstLogIn()
    {
        const QString email = uniqueEmail(u"elsewhere"_s);
        const QString password = u"elsewhere-1"_s;
        {
            // The inner block destroys the form and its view before the link is opened, so nothing
            // of the screen can write the row.
            Test::FakeAccountView view;
            RegistrationScreenController form(view);
            fill(form, u"Erika Anders"_s, email, password, password);
            Test::await(form.registerUser());
            QCOMPARE(view.closes, 1);
        }
        // The link is opened while this app does not listen (another run, another computer): the
        // account is confirmed, but no row was written.
        const auto mails = fixture().mailbox(email);
        QCOMPARE(mails.size(), 1);
        // Opens the link as a plain request and does not follow the answer: 303 is the redirect to
        // the app, which is never called here. That confirms the account without running the app's
        // callback.
        Test::RawRequest confirm;
        // The query is taken fully encoded so that the values in the link reach the service
        // exactly as mailed.
        confirm.path = mails[0].link.path() + u'?' + mails[0].link.query(QUrl::FullyEncoded);
        confirm.apiKey = false;
        QCOMPARE(fixture().send(confirm).status, 303);
        m_env->reset(); // a later start: the sign-up's listener is gone
        // Establishes the starting point: without this check, a row found after the log-in might
        // have been there before.
        QCOMPARE(fixture().sqlRows(u"SELECT id FROM public.\"userData\" WHERE email = lower($1)"_s, {email}).size(),
                 std::size_t(0));

        Test::FakeAccountView loginView;
        LoginScreenController login(loginView);
        // Run before the form is used, as when the screen opens. No session is stored at this
        // point, so the log-in has to come from the typed data.
        Test::await(login.attemptAutoLogin());
        login.email().setText(email);
        login.password().setText(password);
        Test::await(login.logIn());

        QCOMPARE(loginView.homeScreens, 1);
        // The log-in form supplies only an address and a password, so the name and the postal
        // address in this row can only come from what was given at the sign-up.
        const auto rows = fixture().sqlRows(
            u"SELECT name, address, postcode, city, language FROM public.\"userData\" WHERE email = lower($1)"_s, {email});
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(fromStd(rows[0].at("name").get<std::string>()), u"Erika Anders"_s);
        QCOMPARE(fromStd(rows[0].at("address").get<std::string>()), u"Hauptstraße 1"_s);
        QCOMPARE(fromStd(rows[0].at("postcode").get<std::string>()), u"80331"_s);
        QCOMPARE(fromStd(rows[0].at("city").get<std::string>()), u"München"_s);
        QCOMPARE(globalData().currentUser->name, u"Erika Anders"_s);
    }

    void newUsersConfirmThroughTheMailLinkSignInAndStaySignedIn()
    {
        LocalHttpServer::setPort(0);
        Test::await(LocalHttpServer::startLocalRedirectServer());
        // Declared outside the loop because the log-ins after it use the account of the second
        // round.
        QString email;
        QString password;
        // Two sign-ups in one run: the second must create its row as well.
        for (int round = 0; round < 2; ++round) {
            email = uniqueEmail(u"newcomer"_s);
            password = u"first-secret-%1"_s.arg(round);
            Test::FakeAccountView view;
            RegistrationScreenController form(view);
            fill(form, u"Nina Neu"_s, email, password, password);
            // Captures the whole round, sign-up and callback included, for the check at its end
            // that the password was not logged.
            Test::LogCapture log;

            // The task runs to its first suspension within this call, so the form is busy before
            // anything is awaited. The single message, close and mail below show that the second
            // press had no effect.
            QCoro::Task<> running = form.registerUser();
            QVERIFY(form.isBusy());
            Test::await(form.registerUser()); // a second press meanwhile does nothing
            Test::await(std::move(running));

            QCOMPARE(view.messages.size(), 1);
            QCOMPARE(view.messages[0].title, u"Register"_s);
            QCOMPARE(view.messages[0].text, u"An e-mail with a confirmation link has been sent to: "_s + email);
            QCOMPARE(view.closes, 1);
            QCOMPARE(fixture().mailbox(email).size(), 1);
            // Read after the sign-up, when the record holds the id of the service's account; the
            // callback later signs in a user with this same id.
            const QString authId = form.newUser().id;
            // No row before the confirmation, so the row found later was written by the callback.
            QVERIFY(fixture().sqlRows(u"SELECT id FROM public.\"userData\" WHERE id = $1"_s, {authId}).empty());

            const QUrl redirect = Test::followMailLink(fixture(), email, u"signup"_s);
            QCOMPARE(redirect.path(), u"/callback"_s);
            // The callback works after the redirect has been answered, so its result is waited
            // for. The comparison with this round's id matters in round 2, when the user from
            // round 1 is still signed in.
            QVERIFY(QTest::qWaitFor([&] { return globalData().currentUser->id == authId; }));

            const auto rows = fixture().sqlRows(
                u"SELECT email, name, language, \"sessionId\" FROM public.\"userData\" WHERE id = $1"_s, {authId});
            QCOMPARE(rows.size(), std::size_t(1));
            QCOMPARE(fromStd(rows[0].at("email").get<std::string>()), email.toLower());
            QCOMPARE(fromStd(rows[0].at("name").get<std::string>()), u"Nina Neu"_s);
            QCOMPARE(fromStd(rows[0].at("sessionId").get<std::string>()), form.newUser().sessionId);
            // The preference keeps the address as typed, with its capital V, while the row above
            // stores it in lower case.
            QCOMPARE(m_env->preferences().getString(u"userLastLoggedIn"_s), std::optional<QString>(email));
            QCOMPARE(signUpCallbackReceived().listenerCount(), 0); // ran once and is gone
            QVERIFY(!log.contains(password));
        }

        // The last one signs in on the log-in screen and reaches the home screen.
        Test::FakeAccountView loginView;
        auto login = std::make_unique<LoginScreenController>(loginView);
        // The environment has not been reset since the last confirmation, so its session is still
        // there to be found.
        Test::await(login->attemptAutoLogin()); // the sign-up's own session counts as stored: it logs in
        QCOMPARE(loginView.homeScreens, 1);
        login.reset();

        // A reset without an argument leaves no stored session, so the automatic attempt ends with
        // autoLoginPending false and the form has to be used.
        m_env->reset();
        Test::FakeAccountView typedView;
        login = std::make_unique<LoginScreenController>(typedView);
        Test::await(login->attemptAutoLogin());
        QVERIFY(!login->state().autoLoginPending);
        login->email().setText(email);
        login->password().setText(password);
        Test::await(login->logIn());
        QCOMPARE(typedView.homeScreens, 1);
        // Copied before the next reset, which would otherwise take the session away with the rest
        // of the environment.
        const QString stored = m_env->storedSession();
        QVERIFY(!stored.isEmpty());
        login.reset();

        // A restart: a new client that finds only the stored session logs in without the form.
        m_env->reset(stored);
        Test::FakeAccountView restartedView;
        login = std::make_unique<LoginScreenController>(restartedView);
        Test::await(login->attemptAutoLogin());
        QCOMPARE(restartedView.homeScreens, 1);
        // Stays true when the automatic log-in succeeds, unlike the attempt without a session
        // above, which had set it to false.
        QVERIFY(login->state().autoLoginPending);
        QCOMPARE(globalData().currentUser->email, email.toLower());
    }
};

// As no window is created, a QCoreApplication is enough. The moc output is included after the
// class because the class is declared in this source file.
QTEST_GUILESS_MAIN(RegistrationTest)
#include "registration_test.moc"
