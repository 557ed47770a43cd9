/*
 * Drives the log-in, registration and password screens through simulated keys and clicks, then
 * checks widget state, shared global data and the rows stored at the backend. One environment
 * serves the whole run, while every test function and data row gets reset global state and a new
 * screen stack. Work behind the screens is asynchronous, so a test acts, waits with qWaitFor for a
 * visible result, and only then compares. The order of the tests matters at the end, because the
 * application's style sheet is applied there and is not taken away again.
 */
#include "account_test_support.h"

#include "app/home_screen.h"
#include "app/login_screen.h"
#include "app/password_change_screen.h"
#include "app/registration_screen.h"
#include "model/uuid.h"
#include "support/test_data.h"
#include "ui/app_dialog.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/app_theme.h"
#include "ui/icon_button.h"
#include "ui/language_selector.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

/** The account screens as widgets, offscreen on a real screen stack: what they show, and that their
 *  buttons reach their controllers and the stack. */
class AccountScreensTest : public QObject {
    Q_OBJECT
private:
    // Made once for the run; reset() gives each test fresh global state, but accounts made at the
    // backend by earlier tests are not removed by it.
    std::unique_ptr<Test::AccountEnvironment> m_env;
    // Owned per test. The screens are pushed as raw pointers and come to their end through the
    // stack.
    std::unique_ptr<ScreenStack> m_stack;

    // Gives null when the top screen has another type, so it can serve directly as a wait
    // condition during a screen change.
    template <typename Screen> Screen *topScreen() { return qobject_cast<Screen *>(m_stack->top()); }

    // Pushes the log-in screen and waits until its waiting view has made way for the form. Gives
    // null on a timeout, because QVERIFY leaves with a plain return and cannot be used in a
    // function with a result; callers must therefore check the pointer.
    LoginScreen *openLogin()
    {
        auto *login = new LoginScreen();
        m_stack->push(login);
        if (!QTest::qWaitFor([&] { return !login->isWaitingViewShown(); }))
            return nullptr;
        return login;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_env = std::make_unique<Test::AccountEnvironment>();
    }
    void init()
    {
        // Called without a stored session, so the log-in screen has nothing to resume. The
        // language is back to English too, which the expected texts rely on.
        m_env->reset();
        m_stack = std::make_unique<ScreenStack>();
        // A phone-sized window; the last test measures whether the log-in form fits into exactly
        // this size.
        m_stack->resize(410, 900);
        m_stack->show();
    }
    void cleanup()
    {
        // The stack goes first, so that the screens are destroyed while the authentication client
        // and the backend they work with still exist; tearDown() then resets those.
        m_stack.reset();
        m_env->tearDown();
    }
    void cleanupTestCase() { m_env.reset(); }

    void loginFormShowsItsFieldsAndRowsInTheChosenLanguage()
    {
        // Has to be set after init(), which resets the global data, and before the screen opens,
        // since the e-mail field is filled from it.
        globalData().userLastLoggedIn = u"anna@velumo.test"_s;
        LoginScreen *login = openLogin();
        QVERIFY(login != nullptr);
        QCOMPARE(login->titleLabel()->text(), u"Login"_s);
        QCOMPARE(login->emailField()->text(), u"anna@velumo.test"_s);
        QCOMPARE(login->emailField()->labelWidget()->text(), u"E-Mail Address or user name"_s);
        QCOMPARE(login->loginRow()->text(), u"Login"_s);
        QCOMPARE(login->passwordRow()->text(), u"Password forgotten"_s);
        QCOMPARE(login->registerRow()->text(), u"Register"_s);

        auto *language = login->findChild<LanguageSelector *>();
        QVERIFY(language != nullptr);
        language->comboBox()->setCurrentIndex(1);
        // setCurrentIndex() alone does not emit activated(), which Qt reserves for a choice made
        // by the user, so the test emits it itself.
        Q_EMIT language->comboBox()->activated(1);
        // The row is asked for anew at each poll, because the language change rebuilds the form
        // and a pointer kept from before would go stale.
        QVERIFY(QTest::qWaitFor([&] { return login->loginRow()->text() == u"Einloggen"_s; }));
        QCOMPARE(login->titleLabel()->text(), u"Einloggen"_s);
        QCOMPARE(login->emailField()->text(), u"anna@velumo.test"_s); // the input survives the rebuild
        QCOMPARE(globalData().currentUser->language, AppLanguages::de);
    }

    void eyeButtonShowsAndHidesThePasswordOnly()
    {
        LoginScreen *login = openLogin();
        QVERIFY(login != nullptr);
        QTest::keyClicks(login->passwordField()->lineEdit(), u"geheim"_s);
        QCOMPARE(login->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(login->eyeButton()->glyph(), Icon::passwordHidden);
        QTest::mouseClick(login->eyeButton(), Qt::LeftButton);
        QCOMPARE(login->passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(login->eyeButton()->glyph(), Icon::passwordShown);
        // The echo mode changes only what is painted; the controller holds the typed text in both
        // modes.
        QCOMPARE(login->controller().password().text(), u"geheim"_s);
    }

    void wrongPasswordByEnterShowsTheDialogOverAnEnabledForm()
    {
        const auto user = m_env->fixture().newUser(u"widget"_s);
        LoginScreen *login = openLogin();
        QVERIFY(login != nullptr);
        login->emailField()->setText(user.email);
        QTest::keyClick(login->emailField()->lineEdit(), Qt::Key_Return); // Enter in the e-mail: nothing
        // Checked without waiting: the key event is delivered synchronously, so a log-in started
        // by it would already show as busy.
        QVERIFY(!login->controller().state().busy);
        QTest::keyClicks(login->passwordField()->lineEdit(), u"wrong-password"_s);
        QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
        // Also checked without waiting, so the form has to be disabled within the key handling
        // itself and not only once the service answers.
        QVERIFY(!login->form()->isEnabled()); // no second log-in while this one runs
        QVERIFY(QTest::qWaitFor([&] { return !openDialogs(login).isEmpty(); }));
        QCOMPARE(openDialogs(login).first()->titleLabel()->text(), u"Error in login process"_s);
        QVERIFY(login->form()->isEnabled());
    }

    void typedLogInReplacesTheLogInScreenByTheHomeScreen()
    {
        const auto user = m_env->fixture().newUser(u"typed"_s);
        // The account alone is not enough for a successful log-in to be complete: the user's own
        // row is added separately, as a registration would have left it.
        m_env->addUserRow(user);
        LoginScreen *login = openLogin();
        QVERIFY(login != nullptr);
        // Becomes null when the screen is deleted, which the raw pointer could not tell.
        const QPointer<LoginScreen> guard(login);
        QTest::keyClicks(login->emailField()->lineEdit(), user.email);
        QTest::keyClicks(login->passwordField()->lineEdit(), user.password);
        QTest::mouseClick(login->loginRow(), Qt::LeftButton);

        QVERIFY(QTest::qWaitFor([&] { return topScreen<HomeScreen>() != nullptr; }));
        QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); })); // the log-in screen is gone
        // A count of 1 shows that the home screen took the place of the log-in screen instead of
        // being pushed on top of it.
        QCOMPARE(m_stack->count(), 1);
        auto *home = topScreen<HomeScreen>();
        QCOMPARE(home->shownPage(), 0);
        QVERIFY(home->page(HomePage::map) != nullptr);
        QVERIFY(!localRedirectServerRunning());
        // The global notification timer must be the very timer of this home screen's controller,
        // hence the comparison of pointers.
        QCOMPARE(globalData().notificationTimer.get(), home->controller().pollTimer());
    }

    void registerAndPasswordRowsOpenTheirScreensAndBackReturns()
    {
        LoginScreen *login = openLogin();
        QVERIFY(login != nullptr);
        QTest::mouseClick(login->registerRow(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return topScreen<RegistrationScreen>() != nullptr; }));
        QVERIFY(localRedirectServerRunning());
        auto *registration = topScreen<RegistrationScreen>();
        QCOMPARE(registration->titleLabel()->text(), u"Register"_s);
        // The tests address the fields by position: 4 is the phone number, 5 the e-mail and 6 the
        // first password. The sign-up test below fills all eight in the same order, so a moved
        // field affects both.
        QCOMPARE(registration->fields().size(), 8);
        QCOMPARE(registration->fields().at(4)->labelWidget()->text(), u"Phonenumber"_s);
        QCOMPARE(registration->fields().at(6)->lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(registration->fields().at(5)->lineEdit()->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(registration->registerButton(), Qt::LeftButton); // all empty
        QVERIFY(QTest::qWaitFor([&] { return !openDialogs(registration).isEmpty(); }));
        QCOMPARE(openDialogs(registration).first()->titleLabel()->text(), u"Error on the register process"_s);
        openDialogs(registration).first()->dismiss();
        QTest::mouseClick(registration->backButton(), Qt::LeftButton);
        // Compares pointers: going back must uncover the same log-in screen, not a new one.
        QVERIFY(QTest::qWaitFor([&] { return m_stack->top() == login; }));

        QTest::mouseClick(login->passwordRow(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return topScreen<PasswordChangeScreen>() != nullptr; }));
        auto *password = topScreen<PasswordChangeScreen>();
        // The password field does not exist yet; it appears only after the recovery link has been
        // followed.
        QVERIFY(password->passwordField() == nullptr);
        QCOMPARE(password->actionButton()->text(), u"Password change link send"_s);
    }

    void aLanguageChosenOnTheRegistrationIsTheLogInsLanguageOnTheWayBack_data()
    {
        QTest::addColumn<bool>("registration"); // else the password screen
        QTest::newRow("registration") << true;
        QTest::newRow("password") << false;
    }
    void aLanguageChosenOnTheRegistrationIsTheLogInsLanguageOnTheWayBack()
    {
        QFETCH(bool, registration);
        LoginScreen *login = openLogin();
        QVERIFY(login != nullptr);
        QTest::mouseClick(registration ? login->registerRow() : login->passwordRow(), Qt::LeftButton);
        // The opened screen, not whatever the scale transition shows on top meanwhile.
        AccountScreen *screen = nullptr;
        // The log-in screen is an AccountScreen as well, so it has to be ruled out by pointer
        // while it is still on top.
        QVERIFY(QTest::qWaitFor([&] {
            screen = qobject_cast<AccountScreen *>(m_stack->top());
            return screen != nullptr && screen != login;
        }));
        auto *language = screen->findChild<LanguageSelector *>();
        QVERIFY(language != nullptr);
        language->comboBox()->setCurrentIndex(1);
        Q_EMIT language->comboBox()->activated(1);
        // Waits until the shared texts are German before going back, because the log-in screen
        // takes its new language from them.
        QVERIFY(QTest::qWaitFor([&] { return globalData().languageTexts.language == AppLanguages::de; }));
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return m_stack->top() == login; }));

        QTRY_COMPARE(login->loginRow()->text(), u"Einloggen"_s);
        QCOMPARE(login->titleLabel()->text(), u"Einloggen"_s);
        // The replaced form can outlive the rebuild for a moment. With two selectors present, the
        // findChild() below might return the old one.
        QTRY_COMPARE(login->findChildren<LanguageSelector *>().size(), 1); // the form built before is gone
        QCOMPARE(login->findChild<LanguageSelector *>()->currentValue(), u"de"_s);
    }

    void signUpClosedByTheBackButtonStillCreatesTheTypedAccount()
    {
        LocalHttpServer::setPort(0);
        Test::await(LocalHttpServer::startLocalRedirectServer());
        // The random part keeps the address unique, as the backend keeps its accounts between
        // tests.
        const QString email = u"leaver-"_s + newUuid().left(8) + u"@velumo.test"_s;
        // The order is that of fields(): entry 0 is the name and entry 3 the city, which are
        // compared with the stored row at the end.
        const QStringList typed{u"Lena Leaver"_s, u"Ringweg 2"_s, u"86150"_s,     u"Augsburg"_s,
                                u"+49 821 1"_s,   email,         u"secret-42"_s, u"secret-42"_s};
        m_stack->push(new QWidget); // the screen beneath, as the log-in screen is
        auto *screen = new RegistrationScreen();
        m_stack->push(screen);
        const QPointer<RegistrationScreen> guard(screen);
        for (int i = 0; i < typed.size(); ++i)
            screen->fields().at(i)->setText(typed.at(i));
        // The sign-up answers late, so that the back button is pressed while it runs.
        m_env->fixture().backend().server().addFault(
            standin::Fault::delayed("POST", u"/auth/v1/signup"_s, std::chrono::milliseconds(400)));
        // Waiting for the logged request, rather than for a fixed time, makes sure that the back
        // button is pressed after the sign-up has gone out.
        const auto signUpSent = [&] {
            for (const auto &request : m_env->fixture().requestLog())
                if (request.path == u"/auth/v1/signup"_s)
                    return true;
            return false;
        };

        QTest::mouseClick(screen->registerButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(signUpSent));
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        // From here on the screen is deleted, so whatever completes the sign-up cannot depend on
        // it.
        QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }));

        // The account exists at the service now; its link creates the row from what was typed.
        QVERIFY(QTest::qWaitFor([] { return signUpCallbackReceived().listenerCount() == 1; }));
        // Must come after the wait for the listener: the redirect reports the callback, and the
        // waiting sign-up has to be there to receive it. Throws when no such mail has arrived.
        Test::followMailLink(m_env->fixture(), email, u"signup"_s);
        const QString query = u"SELECT name, city FROM public.\"userData\" WHERE email = $1"_s;
        QVERIFY(QTest::qWaitFor([&] { return !m_env->fixture().sqlRows(query, {email.toLower()}).empty(); }));
        const auto rows = m_env->fixture().sqlRows(query, {email.toLower()});
        QCOMPARE(fromStd(rows[0].at("name").get<std::string>()), typed.at(0));
        QCOMPARE(fromStd(rows[0].at("city").get<std::string>()), typed.at(3));
        // The sign-up goes on after the row is stored: it ends with the new user as the current one.
        QVERIFY(QTest::qWaitFor([&] { return globalData().currentUser->name == typed.at(0); }));
    }

    void accountScreensSizeTheirIconsByTheCurrentFactors()
    {
        updateUiScaleFactors(900, 410);
        auto *registration = new RegistrationScreen();
        m_stack->push(registration);
        auto *password = new PasswordChangeScreen();
        m_stack->push(password);
        // Reads the same four widgets at each call, so the comparisons show that existing screens
        // follow a new factor without being rebuilt.
        const auto sizes = [&] {
            return QList<int>{registration->backButton()->glyphSize(), registration->registerButton()->iconSize().width(),
                              password->backButton()->glyphSize(), password->actionButton()->iconSize().width()};
        };
        QCOMPARE(sizes(), QList<int>({24, 24, 24, 24}));
        // 24 px times 1.3 is 31.2, which gives the 31 expected below.
        updateUiScaleFactors(1200, 2000); // icon factor 1.3
        QCOMPARE(sizes(), QList<int>({31, 31, 31, 31}));
        // The factors are global, so going back to the first ones also leaves them in place for
        // the tests that follow.
        updateUiScaleFactors(900, 410);
        QCOMPARE(sizes(), QList<int>({24, 24, 24, 24}));
    }

    void passwordScreenShowsThePasswordFieldOnceTheResetIsDone()
    {
        const auto user = m_env->fixture().newUser(u"phases"_s);
        LocalHttpServer::setPort(0);
        Test::await(LocalHttpServer::startLocalRedirectServer());
        auto *screen = new PasswordChangeScreen();
        m_stack->push(screen);
        screen->emailField()->setText(user.email);
        QTest::mouseClick(screen->actionButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !openDialogs(screen).isEmpty(); }));
        QCOMPARE(openDialogs(screen).first()->titleLabel()->text(), u"Password change link send"_s);
        openDialogs(screen).first()->dismiss();
        // The form is usable again only after the dialog is dismissed and the request has ended;
        // the link is followed after that.
        QVERIFY(QTest::qWaitFor([&] { return screen->form()->isEnabled(); }));

        Test::followMailLink(m_env->fixture(), user.email, u"recovery"_s);
        QVERIFY(QTest::qWaitFor([&] { return screen->passwordField() != nullptr; }));
        QCOMPARE(screen->actionButton()->text(), u"Password would be changed"_s);
        QCOMPARE(screen->emailField()->text(), user.email);
    }

    // Last: the application's sheet, once applied, stays for the rest of the program.
    void sharedPartsLookTheSameWithAndWithoutTheApplicationSheet()
    {
        // Before the sheet is applied the parts carry their rules themselves; afterwards the sheet
        // holds them. Either way: a rounded card, and the scroll area, its content, the language
        // choice and the text editor letting the card show through.
        for (const bool themed : {false, true}) {
            // The pass without the sheet has to be first, since applying it cannot be undone
            // within the run.
            if (themed)
                applyAppTheme();
            QWidget backdrop;
            // Black adds nothing when a translucent colour is laid over it, which keeps the
            // expected value simple: a channel of 200 at an alpha of 0.5 becomes 100.
            fillBackground(&backdrop, Qt::black);
            backdrop.resize(300, 300);
            auto *outer = new QVBoxLayout(&backdrop);
            // Without margins the card reaches the window's corner, so pixel (0, 0) can stay black
            // only if the card's corner is cut off.
            outer->setContentsMargins(0, 0, 0, 0);
            QWidget *card = makeCard();
            outer->addWidget(card);
            auto *cardLayout = new QVBoxLayout(card);
            cardLayout->setContentsMargins(10, 10, 10, 10);
            auto *scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto *content = new QWidget;
            makeScrollAreaTransparent(scroll, content);
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(20, 20, 20, 20);
            auto *language = new LanguageSelector({});
            column->addWidget(language);
            AppTextFieldOptions options;
            options.label = u"E-Mail"_s;
            options.obscureText = true;
            auto *field = new AppTextField(options);
            column->addWidget(field);
            column->addStretch();
            scroll->setWidget(content);
            cardLayout->addWidget(scroll);
            backdrop.show();
            QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

            // Taken while the text field is still empty, so no glyphs disturb the probes. They use
            // widget coordinates as pixel positions, which match at a device pixel ratio of 1.
            const QImage image = backdrop.grab().toImage();
            const QColor cardColour = AppColors::cardBackground;
            const double alpha = cardColour.alphaF();
            const QRgb expected = qRgb(int(std::lround(cardColour.red() * alpha)),
                                       int(std::lround(cardColour.green() * alpha)),
                                       int(std::lround(cardColour.blue() * alpha)));
            // Allows a difference of 1 per channel, as painting may round the blend differently
            // from the calculation above.
            const auto cardShows = [&](QPoint at) {
                const QRgb got = image.pixel(at);
                return std::abs(qRed(got) - qRed(expected)) <= 1 && std::abs(qGreen(got) - qGreen(expected)) <= 1 &&
                       std::abs(qBlue(got) - qBlue(expected)) <= 1;
            };
            QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0)); // the card's rounded corner
            // This point lies within the card's 10 px margin, where no child covers it, and so
            // checks the card itself before the parts on top of it.
            QVERIFY2(cardShows({5, 150}), themed ? "themed" : "own sheets");
            // Lies inside the content's 20 px margin, so it sees the scroll area and its content
            // but none of the controls.
            QVERIFY(cardShows(content->mapTo(&backdrop, QPoint(5, 5))));
            QComboBox *combo = language->comboBox();
            // The top middle of the box and, below, the right edge of the editor are chosen to
            // stay clear of text and arrow.
            QVERIFY(cardShows(combo->mapTo(&backdrop, QPoint(combo->width() / 2, 3))));
            QVERIFY(cardShows(field->editor()->mapTo(&backdrop, QPoint(field->editor()->width() - 3, 3))));
            field->setText(u"abc"_s);
            // displayText() gives what is painted, one mask character per typed one, whereas
            // text() would still be the plain input.
            QCOMPARE(field->lineEdit()->displayText(), u"•••"_s);
        }
    }

    // Runs after the test above, which applies the application's look for the rest of the run.
    void loginFormFitsAPhoneWindowWithoutScrolling_data()
    {
        QTest::addColumn<int>("languageIndex");
        QTest::newRow("English") << 0;
        QTest::newRow("German") << 1;
    }
    void loginFormFitsAPhoneWindowWithoutScrolling()
    {
        QFETCH(int, languageIndex);
        // Applied here too, so that the test does not depend on the one before it having run.
        applyAppTheme();
        LoginScreen *login = openLogin();
        QVERIFY(login != nullptr);
        auto *language = login->findChild<LanguageSelector *>();
        QVERIFY(language != nullptr);
        if (language->comboBox()->currentIndex() != languageIndex) {
            language->comboBox()->setCurrentIndex(languageIndex);
            Q_EMIT language->comboBox()->activated(languageIndex);
            // Waits for the rebuilt form. The old pointer is only compared and must not be used
            // any more, as its widget may be deleted.
            QVERIFY(QTest::qWaitFor([&] { return login->form()->findChild<LanguageSelector *>() != language; }));
        }
        auto *scroll = login->form()->findChild<QScrollArea *>();
        QVERIFY(scroll != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return scroll->widget()->height() > 0; }));
        // Lets pending layout events run, so that the scroll bar's visibility reflects the final
        // heights.
        QCoreApplication::processEvents();
        QVERIFY2(!scroll->verticalScrollBar()->isVisible(),
                 qPrintable(u"the fields need %1 px, the card shows %2"_s.arg(scroll->widget()->sizeHint().height())
                                .arg(scroll->viewport()->height())));
    }
};

// Qt Test runs the private slots in the order of their declaration, which the two tests at the end
// rely on.
QTEST_MAIN(AccountScreensTest)
#include "account_screens_test.moc"
